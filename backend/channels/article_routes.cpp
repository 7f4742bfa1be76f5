/*
 * Stores articles of paragraphs and pictures in the server's JSON data and serves them over three
 * signed-in routes. A POST goes through articleText and cleanBlocks, which rebuild the body from
 * known fields, then is kept under a fresh UUID and answered with the short card from cardOf. GET
 * and DELETE look the article up by that id in the same "articles" object, which section creates
 * on first use. Nothing is stored until the title and the whole block list have passed, so the
 * readers index stored fields without testing for them again.
 */
#include "backend/channels/article_routes.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

#include <QDateTime>
#include <QUuid>

namespace fenk::backend {
namespace {

using namespace article_limits;

// A missing key, a value that is not a string and an overlong text all give nullopt, so the caller
// cannot tell them apart. The length is in QString's UTF-16 units: an emoji outside the basic
// plane counts as two.
std::optional<QString> articleText(const Json& body, const char* key, int maxLength) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    QString text = QString::fromStdString(it->get<std::string>());
    if (text.size() > maxLength) return std::nullopt;
    return text;
}

bool goodAddress(const QString& url) {
    return url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://")) ||
           url.startsWith(QLatin1Char('/'));
}

// The blocks as kept, or nullopt when one is not a paragraph or picture.
std::optional<Json> cleanBlocks(const Json& given) {
    // An empty list is refused as well, so a stored article has between 1 and 300 blocks.
    if (!given.is_array() || given.empty() || given.size() > size_t(kMaxBlocks)) return std::nullopt;
    Json out = Json::array();
    for (const Json& b : given) {
        if (!b.is_object()) return std::nullopt;
        // Three units are enough for "img"; a longer or missing type gives nullopt, matches
        // neither branch and refuses the whole article.
        const auto type = articleText(b, "type", 3);
        if (type == QLatin1String("p")) {
            const auto text = articleText(b, "text", kMaxParagraph);
            if (!text) return std::nullopt;
            // Built anew from the two known keys, so extra fields in the request are not stored.
            out.push_back({{"type", "p"}, {"text", text->toStdString()}});
        } else if (type == QLatin1String("img")) {
            const auto url = articleText(b, "url", kMaxAddress);
            if (!url || !goodAddress(*url)) return std::nullopt;
            out.push_back({{"type", "img"}, {"url", url->toStdString()}});
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Expects blocks in the shape cleanBlocks makes, because [] on a const object requires the key to
// exist. Empty paragraphs are passed over when looking for the summary, and an article of pictures
// alone gets an empty one.
Json cardOf(const std::string& id, const Json& article) {
    std::string summary, cover;
    for (const Json& b : article["blocks"]) {
        if (summary.empty() && b["type"] == "p")
            summary = QString::fromStdString(b["text"].get<std::string>()).left(120).toStdString();
        if (cover.empty() && b["type"] == "img") cover = b["url"].get<std::string>();
    }
    return {{"id", id}, {"title", article["title"]}, {"summary", summary}, {"cover", cover}};
}

// A stored value of another type is replaced too, since the callers look up by key and need an
// object.
Json& section(LocalServer& s, const char* key) {
    if (!s.data[key].is_object()) s.data[key] = Json::object();
    return s.data[key];
}

void installArticles(LocalServer& server) {
    LocalServer* s = &server;
    server.addAuthed("POST", QStringLiteral("/biz/articles"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        if (!body.is_object()) return routeRefusal("the body is not a JSON object");
        const auto title = articleText(body, "title", kMaxTitle);
        // The limit applies to the raw title and the emptiness test to the trimmed one: 199
        // letters followed by two spaces are refused as too long, and 200 spaces as empty.
        if (!title || title->trimmed().isEmpty()) return routeRefusal("a title of 1 to 200 characters is needed");
        const auto blocks = cleanBlocks(body.value("blocks", Json()));
        if (!blocks) return routeRefusal("blocks must be paragraphs and pictures (http, https or this server)");
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        Json article = {{"authorID", me.toStdString()},
                        {"title", title->trimmed().toStdString()},
                        {"blocks", *blocks},
                        {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
        section(*s, "articles")[id] = article;
        return HttpReply::json(cardOf(id, article));
    });
    server.addAuthed("GET", QStringLiteral("/biz/articles/{id}"), [s](const HttpRequest& r, const QString&) {
        const Json& all = section(*s, "articles");
        const auto it = all.find(r.params.value("id").toStdString());
        if (it == all.end()) return routeRefusal("no such article", 404);
        // The author's user id: the page compares it with the signed-in user
        // (only the author is offered delete) and looks the name up itself.
        return HttpReply::json({{"author", it->value("authorID", std::string())},
                                {"title", (*it)["title"]},
                                {"blocks", (*it)["blocks"]},
                                {"createdAt", (*it)["createdAt"]}});
    });
    server.addAuthed("DELETE", QStringLiteral("/biz/articles/{id}"), [s](const HttpRequest& r, const QString& me) {
        Json& all = section(*s, "articles");
        const std::string id = r.params.value("id").toStdString();
        const auto it = all.find(id);
        if (it == all.end()) return routeRefusal("no such article", 404);
        if (it->value("authorID", std::string()) != me.toStdString())
            return routeRefusal("only the author deletes an article", 403);
        all.erase(id);
        return HttpReply::json(Json::object());
    });
}

}  // namespace

void installArticleRoutes(LocalServer& server) {
    installArticles(server);
}

}  // namespace fenk::backend
