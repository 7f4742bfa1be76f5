#pragma once
// The PIN lock of each user's Us space under "/biz/circle/lock":
//   GET    /biz/circle/lock                -> {"on", "hidden", "autoLock", "updatedAt"}
//   POST   /biz/circle/lock {"pin", "current"?}   set or change the PIN
//   DELETE /biz/circle/lock {"pin"}        turn the PIN off
//   PUT    /biz/circle/lock {"hidden"?, "autoLock"?}
//   POST   /biz/circle/lock/verify {"pin"}
//   POST   /biz/circle/lock/reset {"password", "pin"}  (MD5 hex of the login password)
// PINs are 4 to 6 digits, kept only as salted PBKDF2 hashes. A wrong PIN
// answers 403 {"left"}; after five in a row 429 {"wait"} (seconds) from the
// server's guess limiter (route "usPin", per user, kept across restarts);
// the password proof of a reset is limited the same way (route "usPinReset").
// The lock guards the app's screens only: the circle, pair and history
// routes answer a signed-in user without the PIN.
#include <QtGlobal>

namespace fenk::backend {

class LocalServer;

namespace us_lock_limits {
// Auto-lock choices in seconds; a new lock starts at one minute.
constexpr qint64 kDefaultAutoLock = 60;
constexpr qint64 kMaxAutoLock = 24 * 3600;
}  // namespace us_lock_limits

void installUsLockRoutes(LocalServer& server);

}  // namespace fenk::backend
