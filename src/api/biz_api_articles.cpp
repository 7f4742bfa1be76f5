// Articles and the encrypted vault. The vault's secrets never pass here in
// the clear: the key arrives wrapped and items as addresses of encrypted files.
#include "api/biz_api.h"
#include "api/biz_json.h"

namespace fenk::api {

using namespace biz_json;

namespace {
// Every article id goes through seg before it joins the path, so callers pass the raw id and must
// not encode it themselves.
QString articlePath(const QString& id) {
    return QStringLiteral("/articles/") + BizApi::seg(id);
}
}  // namespace

QCoro::Task<Article> BizApi::getArticle(QString articleID) {
    auto job = _req("GET", articlePath(articleID));
    const Json reply = co_await job;
    co_return Article::fromJson(objectOrEmpty(reply));
}

QCoro::Task<ArticleCardInfo> BizApi::createArticle(QString title, QList<ArticleBlock> blocks) {
    // Starting from Json::array() makes an empty block list go out as [] and not as null. The
    // blocks keep the caller's order.
    Json list = Json::array();
    for (const ArticleBlock& b : blocks) list.push_back(b.toJson());
    auto job = _send("POST", QStringLiteral("/articles"), {{"title", sstr(title)}, {"blocks", list}});
    const Json reply = co_await job;
    co_return ArticleCardInfo::fromJson(objectOrEmpty(reply));
}

QCoro::Task<Json> BizApi::deleteArticle(QString articleID) {
    return _req("DELETE", articlePath(articleID));
}

// An empty optional means the request succeeded but "key" held no object, for instance when it is
// null. A failed request is not caught here, so it reaches the caller as an exception and can't be
// mistaken for a vault without a key.
QCoro::Task<std::optional<VaultKey>> BizApi::vaultKey() {
    auto job = _req("GET", QStringLiteral("/vault"));
    const Json reply = co_await job;
    const Json& key = member(reply, "key");
    if (!key.is_object()) co_return std::nullopt;
    co_return VaultKey::fromJson(key);
}

QCoro::Task<Json> BizApi::setupVault(VaultKey key) {
    return _send("POST", QStringLiteral("/vault"), key.toJson());
}

QCoro::Task<Json> BizApi::changeVaultKey(VaultKey key, QString oldWrapped) {
    // The new key's fields and oldWrapped sit side by side at the top level of one object. The
    // assignment would replace a field of that name coming from toJson, so VaultKey must not gain
    // one.
    Json body = key.toJson();
    body["oldWrapped"] = sstr(oldWrapped);
    return _send("PUT", QStringLiteral("/vault"), std::move(body));
}

QCoro::Task<Json> BizApi::resetVault() {
    return _req("DELETE", QStringLiteral("/vault"));
}

QCoro::Task<QList<VaultItem>> BizApi::vaultItems() {
    auto job = _req("GET", QStringLiteral("/vault/items"));
    const Json reply = co_await job;
    co_return VaultItem::listFrom(reply);
}

QCoro::Task<VaultItem> BizApi::addVaultItem(QString blob, QString meta, qint64 size, QString thumb) {
    // The three texts go out just as the caller gives them, and size goes out as a JSON number.
    // The first, second and fourth arguments are all strings, so swapping them still compiles.
    auto job = _send("POST", QStringLiteral("/vault/items"),
                     {{"blob", sstr(blob)}, {"thumb", sstr(thumb)}, {"meta", sstr(meta)}, {"size", size}});
    const Json reply = co_await job;
    co_return VaultItem::fromJson(objectOrEmpty(reply));
}

QCoro::Task<Json> BizApi::deleteVaultItem(QString itemID) {
    return _req("DELETE", QStringLiteral("/vault/items/") + seg(itemID));
}

}  // namespace fenk::api
