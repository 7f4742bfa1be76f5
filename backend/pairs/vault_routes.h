#pragma once
// The encrypted vault under "/biz". The server only ever holds sealed bytes:
// the wrapped vault key and, per item, the addresses of the sealed file and
// thumbnail and the sealed metadata.
//   GET    /biz/vault           -> {"key": {"salt", "iter", "wrapped"} | null}
//   POST   /biz/vault           {"salt", "iter", "wrapped"}   (once; 409 when there is one)
//   PUT    /biz/vault           {..., "oldWrapped"}  (409 unless oldWrapped is the key kept)
//   DELETE /biz/vault           (the key, every item and their files)
//   GET    /biz/vault/items     -> {"items": [...]} newest first
//   POST   /biz/vault/items     {"blob", "thumb", "meta", "size"} -> the item
//   DELETE /biz/vault/items/{id} (and its files)
// Everything is the caller's own: one user's key and items are never read or
// changed with another user's token, and an item names only files its owner
// uploaded here. Data kind "vault": key = user id, {"key", "items": [...]}.
#include <QtGlobal>

namespace fenk::backend {

class LocalServer;

namespace vault_routes {

// A key wrapped with fewer PBKDF2 passes than the app's own is refused.
constexpr qint64 kMinIterations = 200'000;
constexpr qint64 kMaxIterations = 10'000'000;
constexpr int kMaxItems = 5000;
constexpr qint64 kMaxBytes = qint64(5) << 30;       // sealed files and thumbnails together
constexpr qint64 kMaxFileBytes = qint64(100) << 20;  // one sealed file
constexpr int kMaxMeta = 8192;
constexpr int kMaxAddress = 2048;

void install(LocalServer& server);

}  // namespace vault_routes
}  // namespace fenk::backend
