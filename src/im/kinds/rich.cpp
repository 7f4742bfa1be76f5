/*
 * Converts between messages and the smaller JSON forms used for article cards, places, forwards,
 * quotes and favourites. portableJson is the base of the copies: forwardable adds a sent status to
 * it, and favoriteFrom wraps it with a kind and summary. Article and place data have a writer and
 * a reader here, so a key changed in one must change in the other. Nothing here alters the message
 * passed in.
 */
#include "im/kinds/rich.h"

#include "im/kinds/caption.h"
#include "services/stickers.h"
#include "services/i18n.h"

#include <QRegularExpression>
#include <QUrl>
#include <charconv>

namespace fenk {

using namespace kinds;

Json FavoriteInput::toJson() const {
    Json j = Json::object();
    j["kind"] = sstr(kind);
    j["summary"] = sstr(summary);
    j["payload"] = payload;
    j["sourceID"] = sstr(sourceID);
    return j;
}

namespace rich {

// Only the type and a non-empty id are required; the title, summary and cover may be empty.
std::optional<ArticleCard> parseArticle(const Msg& m) {
    auto obj = decodeObject(customData(m));
    if (!obj || str(*obj, "type") != "fenk.article" || str(*obj, "id").isEmpty())
        return std::nullopt;
    return ArticleCard{str(*obj, "id"), str(*obj, "title"), str(*obj, "summary"),
                       str(*obj, "cover")};
}

std::string articleData(const ArticleCard& card) {
    Json j = Json::object();
    j["type"] = "fenk.article";
    j["id"] = sstr(card.id);
    j["title"] = sstr(card.title);
    j["summary"] = sstr(card.summary);
    j["cover"] = sstr(card.cover);
    return j.dump();
}

std::optional<Place> parsePlace(const Msg& m) {
    const Json* loc = elem(m, "locationElem");
    if (!loc) return std::nullopt;
    Place p;
    const QString description = str(*loc, "description");
    // The description is either the JSON object that locationDescription writes or plain text.
    // Plain text becomes the name and leaves the address empty.
    if (auto obj = decodeObject(description)) {
        p.name = str(*obj, "name");
        p.address = str(*obj, "address");
    } else {
        p.name = description;
    }
    // A coordinate that is absent or not a number reads as 0 and doesn't reject the place.
    auto real = [&](const char* key) {
        auto it = loc->find(key);
        return it != loc->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    p.latitude = real("latitude");
    p.longitude = real("longitude");
    return p;
}

std::string locationDescription(const QString& name, const QString& address) {
    Json j = Json::object();
    j["name"] = sstr(name.trimmed());
    j["address"] = sstr(address.trimmed());
    return j.dump();
}

QString shortestDouble(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back to the same value,
    // and it ignores the locale, so the decimal mark is always a point. The result is at most 24
    // characters, well inside the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, res.ptr - buf);
    // 3 comes out of to_chars as "3" and becomes "3.0". Exponents, infinities and NaN are left as
    // they are, since a suffix would spoil them.
    if (!s.contains('.') && !s.contains('e') && !s.contains("inf") && !s.contains("nan")) s += ".0";
    return s;
}

// The name "A B" at 1.5 and 2 gives "geo:1.5,2.0?q=1.5,2.0(A%20B)".
QString mapLink(const QString& name, double latitude, double longitude) {
    const QString lat = shortestDouble(latitude), lng = shortestDouble(longitude);
    return "geo:" + lat + ',' + lng + "?q=" + lat + ',' + lng + '(' +
           QString::fromLatin1(QUrl::toPercentEncoding(name, "!~*'()")) + ')';
}

std::optional<QString> firstUrl(const QString& text) {
    static const QRegularExpression link(
        QStringLiteral("https?://[^\\s<>\"'，。！？、）)\\]】]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // Trims sentence punctuation that the link pattern takes in at the end. The anchor keeps a
    // question mark or colon inside the address.
    static const QRegularExpression tail(QStringLiteral("[.,;:!?]+$"));
    auto match = link.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QString url = match.captured(0);
    url.remove(tail);
    return url;
}

// Copies by a fixed list of keys, so seq, status and other fields outside it don't travel with the
// message. A new kind of content needs its element added here or its copies will be empty.
Json portableJson(const Msg& m) {
    static const char* const kKeys[] = {
        "clientMsgID",   "contentType", "sendID",     "senderNickname",
        "senderFaceUrl", "sendTime",    "textElem",   "pictureElem",
        "videoElem",     "fileElem",    "soundElem",  "locationElem",
        "cardElem",      "customElem",  "atTextElem", "quoteElem"};
    Json out = Json::object();
    for (const char* key : kKeys)
        if (has(m, key)) out[key] = m.at(key);
    const QString cap = caption::captionOf(m);
    if (!cap.isEmpty()) out["ex"] = *caption::exWithCaption(std::nullopt, cap);
    // The "ex" field is rebuilt from the caption or sticker alone, not copied. The sticker is
    // written second and replaces a caption if both are present.
    if (auto sticker = stickers::stickerOf(m))
        out["ex"] = stickers::exWithSticker(std::nullopt, *sticker);
    return out;
}

// Input that isn't an object yields an object holding only the status.
Json sentCopy(const Json& message) {
    Json copy = message.is_object() ? message : Json::object();
    copy["status"] = 2;
    return copy;
}

Json forwardable(const Msg& m) {
    return sentCopy(portableJson(m));
}

// Turns the message into a text message (101) but keeps its ids and sender. Clearing quoteElem
// stops quotes from nesting, and clearing the other elements keeps them from competing with the
// new text.
Json quoteExcerpt(const Msg& m, const QString& text) {
    Json copy = m.is_object() ? m : Json::object();
    copy["contentType"] = 101;
    copy["textElem"] = Json{{"content", sstr(text)}};
    copy["atTextElem"] = nullptr;
    copy["quoteElem"] = nullptr;
    copy["customElem"] = nullptr;
    return copy;
}

std::optional<FavoriteInput> favoriteFrom(const Msg& m, const QString& summary) {
    QString kind;
    switch (contentType(m)) {
        case 101:
        case 106:
        case 114:
            // Text kinds are split by the summary given, not by the message body, so a link cut
            // out of the summary makes this "text".
            kind = firstUrl(summary) ? "link" : "text";
            break;
        case 102:
            kind = "image";
            break;
        case 103:
            kind = "voice";
            break;
        case 104:
            kind = "video";
            break;
        case 105:
            kind = "file";
            break;
        case 108:
            kind = "card";
            break;
        case 109:
            kind = "location";
            break;
        case 110:
            // Custom messages can be kept only when they are article cards; other custom data
            // gives no favourite.
            if (!parseArticle(m)) return std::nullopt;
            kind = "article";
            break;
        default:
            return std::nullopt;
    }
    Json payload = Json::object();
    payload["message"] = portableJson(m);
    payload["from"] = sstr(str(m, "senderNickname"));
    return FavoriteInput{kind, summary, clientMsgID(m), payload};
}

std::vector<std::pair<QString, QString>> favoriteKinds() {
    static const std::pair<const char*, const char*> kinds[] = {
        {"", "favorites.kindAll"},
        {"text", "favorites.kindText"},
        {"link", "favorites.kindLink"},
        {"image", "favorites.kindImage"},
        {"video", "favorites.kindVideo"},
        {"file", "favorites.kindFile"},
        {"location", "favorites.kindLocation"},
        {"card", "favorites.kindCard"},
        {"article", "favorites.kindArticle"}};
    std::vector<std::pair<QString, QString>> out;
    // The table holds translation keys and the labels are looked up on each call, so they follow
    // the current language.
    for (const auto& [kind, label] : kinds) out.emplace_back(kind, i18n::t(label));
    return out;
}

}  // namespace rich
}  // namespace fenk
