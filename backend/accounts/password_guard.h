#pragma once
// A password check under the guess limit, as the security routes answer it:
// nothing when right; 403 {"error", "left"} when wrong; 429 {"error", "wait"}
// while the account waits (then even the right password is refused).
#include "backend/accounts/guess_limiter.h"
#include "backend/http_types.h"
#include "backend/accounts/password_hash.h"

#include <optional>

namespace fenk::backend {

inline std::optional<HttpReply> guardedPasswordCheck(GuessLimiter& limiter, const QString& route,
                                                     const QString& account, const PasswordHash& kept,
                                                     const QByteArray& given) {
    if (const qint64 wait = limiter.waitOf(route, account))
        return HttpReply::json({{"error", "too many wrong passwords"}, {"wait", wait}}, 429);
    if (kept.isSet() && kept.matches(given)) {
        limiter.succeeded(route, account);
        return std::nullopt;
    }
    if (const qint64 wait = limiter.failed(route, account))
        return HttpReply::json({{"error", "too many wrong passwords"}, {"wait", wait}}, 429);
    return HttpReply::json({{"error", "wrong password"}, {"left", limiter.left(route, account)}}, 403);
}

}  // namespace fenk::backend
