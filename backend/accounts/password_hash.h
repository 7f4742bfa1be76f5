#pragma once
// Stored passwords: PBKDF2-HMAC-SHA256 with a random salt per account, never
// the value the client sent.
#include <QByteArray>

namespace fenk::backend {

struct PasswordHash {
    QByteArray salt;
    QByteArray hash;

    static PasswordHash make(const QByteArray& secret);
    bool matches(const QByteArray& secret) const;
    bool isSet() const { return !hash.isEmpty(); }
};

// Random bytes from the system's secure source.
QByteArray secureRandom(int bytes);

}  // namespace fenk::backend
