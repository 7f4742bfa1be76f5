/*
 * Stores each user's vault: one wrapped key and a list of items that name sealed files uploaded
 * earlier. Requests are checked for form, then for ownership and limits, and only then is the
 * caller's record changed. The key must be set before items can be added, and replacing it
 * requires naming the one now kept. Items are stored oldest first with the address as sent, and
 * the listing turns them round and puts the current origin in front. Removing an item or the whole
 * vault removes the uploads it names too.
 */
#include "backend/pairs/vault_routes.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"
#include "util/json_safe.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace fenk::backend::vault_routes {

namespace {

// maxLength counts UTF-16 units of the decoded text. A missing value, another type and a text that
// is too long all give nullopt, so callers cannot tell them apart.
std::optional<QString> vaultText(const Json& body, const char* key, int maxLength) {
    const Json& v = jsafe::member(body, key);
    if (!v.is_string()) return std::nullopt;
    QString text = QString::fromStdString(v.get<std::string>());
    if (text.size() > maxLength) return std::nullopt;
    return text;
}

// Bytes of strict base64, or nothing.
std::optional<QByteArray> base64Of(const QString& text) {
    // Characters outside Latin-1 become '?' here, which is not in the base64 alphabet, so they
    // fail the decoding too. Empty text would decode without error to no bytes, hence its own
    // test.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty()) return std::nullopt;
    return std::move(*decoded);
}

// A key record as kept, or nothing when a part is missing or out of range:
// a 16..64-byte salt, a sealed 32-byte key (60 bytes) and enough passes.
std::optional<Json> cleanKey(const Json& body) {
    // 128 characters leave room for both parts: 64 bytes of salt take 88 characters of base64 and
    // the 60-byte wrapped key takes 80.
    const auto salt = vaultText(body, "salt", 128);
    const auto wrapped = vaultText(body, "wrapped", 128);
    const auto rounds = jsafe::asInteger(jsafe::member(body, "iter"));
    // The extra type test refuses a count written as a fraction, such as 200000.0.
    if (!salt || !wrapped || !rounds || !jsafe::member(body, "iter").is_number_integer()) return std::nullopt;
    const auto saltBytes = base64Of(*salt), wrappedBytes = base64Of(*wrapped);
    if (!saltBytes || saltBytes->size() < 16 || saltBytes->size() > 64 || !wrappedBytes || wrappedBytes->size() != 60)
        return std::nullopt;
    if (*rounds < kMinIterations || *rounds > kMaxIterations) return std::nullopt;
    // The texts are kept just as sent, not encoded again, because a later key change compares
    // oldWrapped with this text character by character.
    return Json{{"salt", salt->toStdString()}, {"iter", *rounds}, {"wrapped", wrapped->toStdString()}};
}

// The id of a file this server keeps, from its address ".../im-api/third/files/<id>/<name>".
QString uploadIdOf(const QString& address) {
    // Looks at the path alone, so host and port play no part. "/im-api/third/files/ab12/x.bin"
    // splits into six parts, the first one empty, and gives "ab12"; one segment more or less gives
    // an empty id.
    const QStringList parts = QUrl(address).path().split(QLatin1Char('/'));
    // "", "im-api", "third", "files", id, name
    if (parts.size() != 6 || parts[1] != QLatin1String("im-api") || parts[2] != QLatin1String("third") ||
        parts[3] != QLatin1String("files") || parts[4].isEmpty())
        return {};
    return parts[4];
}

// An item's sealed file and thumbnail are uploads of this server, so their
// path is what lasts: the server comes back on another port after a restart,
// and the address is answered on today's origin.
void onOrigin(Json& item, const char* key, const QString& origin) {
    const Json& stored = jsafe::member(item, key);
    if (!stored.is_string()) return;
    const QString address = QString::fromStdString(stored.get<std::string>());
    if (uploadIdOf(address).isEmpty()) return;
    // The encoded path keeps its escapes, so a name with a space still makes a valid address. An
    // address that is not an upload has already been left as it was.
    item[key] = (origin + QUrl(address).path(QUrl::FullyEncoded)).toStdString();
}

struct OwnFile {
    QString id;
    // Taken from the server's own record of the upload, not from the request.
    qint64 size = 0;
};

// The upload an item may name: on this server and uploaded by the caller.
std::optional<OwnFile> ownUpload(LocalServer& s, const QString& address, const QString& me) {
    const QString id = uploadIdOf(address);
    if (id.isEmpty()) return std::nullopt;
    const auto file = s.store.record(".files", id.toStdString());
    // An unknown id and someone else's file give the same answer, so the refusal does not tell
    // which it was.
    if (!file || jsafe::text(*file, "owner") != me.toStdString()) return std::nullopt;
    return OwnFile{id, jsafe::integer(*file, "size")};
}

// Fetches the record for editing and fills what is missing, so callers can index "items" and "key"
// directly. A null key means the vault is not set up; merely reading a vault creates such a
// record.
Json& vaultOf(LocalServer& s, const QString& me) {
    Json& v = s.store.edit("vault", me.toStdString());
    if (!v.is_object()) v = Json::object();
    if (!jsafe::member(v, "items").is_array()) v["items"] = Json::array();
    if (!v.contains("key")) v["key"] = nullptr;
    return v;
}

// Removes the uploads only. The caller must drop the item itself, and do so afterwards, since the
// addresses are read from it. An item without a thumbnail gives no id for it and is passed over.
void forgetFiles(LocalServer& s, const Json& item) {
    for (const char* key : {"blob", "thumb"}) {
        const QString id = uploadIdOf(QString::fromStdString(jsafe::text(item, key)));
        if (!id.isEmpty()) s.files.remove(id);
    }
}

qint64 bytesOf(const Json& items) {
    qint64 total = 0;
    for (const Json& item : items) total += jsafe::integer(item, "size") + jsafe::integer(item, "thumbSize");
    return total;
}

HttpReply addItem(LocalServer& s, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const auto blobUrl = vaultText(body, "blob", kMaxAddress);
    const auto thumbUrl = vaultText(body, "thumb", kMaxAddress).value_or(QString());
    const auto meta = vaultText(body, "meta", kMaxMeta);
    const auto size = jsafe::asInteger(jsafe::member(body, "size"));
    if (!blobUrl || !meta || meta->isEmpty() || !size) return routeRefusal("blob, meta and size are needed");
    const auto blob = ownUpload(s, *blobUrl, me);
    if (!blob) return routeRefusal("blob must be a file you uploaded here", 403);
    std::optional<OwnFile> thumb;
    if (!thumbUrl.isEmpty() && !(thumb = ownUpload(s, thumbUrl, me)))
        return routeRefusal("thumb must be a file you uploaded here", 403);
    // The length the client claims must equal the recorded one, which is also the value stored and
    // counted.
    if (*size != blob->size) return routeRefusal("size is not the length of the uploaded blob");
    if (blob->size > kMaxFileBytes) return routeRefusal("a vault file may be at most 100 MB", 413);
    Json& v = vaultOf(s, me);
    if (!v["key"].is_object()) return routeRefusal("there is no vault", 409);
    Json& items = v["items"];
    const qint64 adding = blob->size + (thumb ? thumb->size : 0);
    // Reaching a limit exactly is allowed: with 4999 items one more fits, with 5000 none does.
    // Thumbnails count towards the total, though the limit per file looks at the blob alone.
    if (items.size() >= size_t(kMaxItems) || bytesOf(items) + adding > kMaxBytes)
        return routeRefusal("the vault is full (at most 5000 items and 5 GB)", 409);
    Json item = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                 {"blob", blobUrl->toStdString()},
                 {"thumb", thumbUrl.toStdString()},
                 {"meta", meta->toStdString()},
                 {"size", blob->size},
                 {"createdAt", QDateTime::currentMSecsSinceEpoch()}};
    items.push_back(item);
    // Set on the stored copy only, so the reply goes without it. bytesOf() needs it to count
    // thumbnails without looking up each upload.
    items.back()["thumbSize"] = thumb ? thumb->size : 0;
    // A vault's files are for its owner alone, even to one who learns the address.
    s.files.markPrivate(blob->id);
    if (thumb) s.files.markPrivate(thumb->id);
    return HttpReply::json(item);
}

}  // namespace

void install(LocalServer& server) {
    // The handlers keep this plain pointer, so the server must outlive them.
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/vault"), [s](const HttpRequest&, const QString& me) {
        return HttpReply::json({{"key", vaultOf(*s, me)["key"]}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/vault"), [s](const HttpRequest& r, const QString& me) {
        const auto key = cleanKey(r.json());
        if (!key) return routeRefusal("salt, iter (200000 to 10000000) and a wrapped 32-byte key are needed");
        Json& v = vaultOf(*s, me);
        if (v["key"].is_object()) return routeRefusal("the vault is already set up", 409);
        v["key"] = *key;
        return HttpReply::json(Json::object());
    });
    server.addAuthed("PUT", QStringLiteral("/biz/vault"), [s](const HttpRequest& r, const QString& me) {
        const Json body = r.json();
        const auto key = cleanKey(body);
        const auto old = vaultText(body, "oldWrapped", 128);
        if (!key || !old) return routeRefusal("salt, iter (200000 to 10000000), wrapped and oldWrapped are needed");
        Json& v = vaultOf(*s, me);
        if (!v["key"].is_object()) return routeRefusal("there is no vault", 404);
        // Only the holder of the current key replaces it, and a stale copy never wins.
        if (jsafe::text(v["key"], "wrapped") != old->toStdString())
            return routeRefusal("the password was changed on another device", 409);
        v["key"] = *key;
        return HttpReply::json(Json::object());
    });
    server.addAuthed("DELETE", QStringLiteral("/biz/vault"), [s](const HttpRequest&, const QString& me) {
        Json& v = vaultOf(*s, me);
        // Files go first, because their addresses are lost once the record is reset. Without a
        // vault this simply leaves an empty record.
        for (const Json& item : v["items"]) forgetFiles(*s, item);
        v = {{"key", nullptr}, {"items", Json::array()}};
        return HttpReply::json(Json::object());
    });
    server.addAuthed("GET", QStringLiteral("/biz/vault/items"), [s](const HttpRequest&, const QString& me) {
        Json out = Json::array();
        const Json& items = vaultOf(*s, me)["items"];
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            // A copy is edited, so the stored item keeps its thumbSize and its address as sent.
            Json item = *it;
            item.erase("thumbSize");
            onOrigin(item, "blob", s->http.origin().toString());
            onOrigin(item, "thumb", s->http.origin().toString());
            out.push_back(std::move(item));
        }
        return HttpReply::json({{"items", out}});
    });
    server.addAuthed("POST", QStringLiteral("/biz/vault/items"),
                     [s](const HttpRequest& r, const QString& me) { return addItem(*s, r, me); });
    server.addAuthed("DELETE", QStringLiteral("/biz/vault/items/{id}"), [s](const HttpRequest& r, const QString& me) {
        Json& items = vaultOf(*s, me)["items"];
        const std::string id = r.params.value("id").toStdString();
        for (auto it = items.begin(); it != items.end(); ++it)
            if (jsafe::text(*it, "id") == id) {
                // The files must go before erase(), which destroys the item. The return right
                // after it matters as well, since erasing invalidates the iterator the loop would
                // advance.
                forgetFiles(*s, *it);
                items.erase(it);
                return HttpReply::json(Json::object());
            }
        return routeRefusal("no such item", 404);
    });
}

}  // namespace fenk::backend::vault_routes
