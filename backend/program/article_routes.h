#pragma once
// Articles and the encrypted vault under "/biz":
//   POST   /biz/articles        {"title", "blocks"}  -> {"id", "title", "summary", "cover"}
//   GET    /biz/articles/{id}                        -> {"author", "title", "blocks", "createdAt"}
//   DELETE /biz/articles/{id}   (the author only)
//   GET    /biz/vault                                -> {"key": {"salt", "iter", "wrapped"} | null}
//   POST   /biz/vault           {"salt", "iter", "wrapped"}   (once; 409 when there is one)
//   PUT    /biz/vault           {..., "oldWrapped"}  (409 unless oldWrapped is the key kept)
//   DELETE /biz/vault           (the key and every item)
//   GET    /biz/vault/items                          -> {"items": [...]}
//   POST   /biz/vault/items     {"blob", "thumb", "meta", "size"} -> the item
//   DELETE /biz/vault/items/{id} (the caller's own items only)
// Everything is the caller's own: the vault key and items of one user are
// never read or changed with another user's token.
namespace fenk::backend {

class LocalServer;

namespace article_limits {
constexpr int kMaxTitle = 200;
constexpr int kMaxBlocks = 300;
constexpr int kMaxParagraph = 20000;
constexpr int kMaxAddress = 2048;
constexpr int kMaxMeta = 64 * 1024;
constexpr int kMaxVaultItems = 10000;
constexpr qint64 kMinIterations = 10000;
constexpr qint64 kMaxIterations = 10000000;
}  // namespace article_limits

void installArticleRoutes(LocalServer& server);

}  // namespace fenk::backend
