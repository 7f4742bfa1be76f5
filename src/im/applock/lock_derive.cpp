#include "im/applock/lock_derive.h"

// HMAC_CTX is deprecated in OpenSSL 3 but keeps the keyed state between
// rounds, which EVP_MAC only does with a fresh context each time.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <stdexcept>

namespace fenk::app_lock {

namespace {

using Block = std::array<unsigned char, 32>;

int lockHexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// One HMAC-SHA256 with a prepared key context (copied, so the key is hashed once).
void lockHmacOnce(HMAC_CTX* keyed, HMAC_CTX* work, const unsigned char* data, size_t size,
                  Block& out) {
    unsigned int length = 0;
    if (!HMAC_CTX_copy(work, keyed) || !HMAC_Update(work, data, size) ||
        !HMAC_Final(work, out.data(), &length) || length != out.size())
        throw std::runtime_error("HMAC-SHA256 failed");
}

}  // namespace

QString pbkdf2Sha256(const QString& password, const QByteArray& salt, int rounds) {
    const QByteArray key = password.toUtf8();
    HMAC_CTX* keyed = HMAC_CTX_new();
    HMAC_CTX* work = HMAC_CTX_new();
    struct Free {
        HMAC_CTX* a;
        HMAC_CTX* b;
        ~Free() {
            HMAC_CTX_free(a);
            HMAC_CTX_free(b);
        }
    } freeing{keyed, work};
    if (!keyed || !work ||
        !HMAC_Init_ex(keyed, key.constData(), int(key.size()), EVP_sha256(), nullptr))
        throw std::runtime_error("HMAC-SHA256 failed");

    QByteArray first = salt;
    first.append(QByteArray::fromRawData("\x00\x00\x00\x01", 4));
    Block u{};
    lockHmacOnce(keyed, work, reinterpret_cast<const unsigned char*>(first.constData()),
                 size_t(first.size()), u);
    Block t = u;
    for (int i = 1; i < rounds; ++i) {
        Block next{};
        lockHmacOnce(keyed, work, u.data(), u.size(), next);
        u = next;
        for (size_t b = 0; b < t.size(); ++b) t[b] ^= u[b];
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(t.data()), int(t.size())).toHex());
}

QByteArray unhex(const QString& text) {
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = lockHexDigit(text[i]);
        const int lo = lockHexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("salt is not hexadecimal");
        out.append(char(hi << 4 | lo));
    }
    return out;
}

QCoro::Task<QString> derive(QString password, QString saltHex) {
    // Bound to a local first: GCC 12 mishandles temporaries inside a co_await expression.
    // The salt is read here, so its format error reaches the caller as it is.
    const QByteArray salt = unhex(saltHex);
    auto job = QtConcurrent::run([password, salt] { return pbkdf2Sha256(password, salt); });
    QString result = co_await job;
    co_return result;
}

}  // namespace fenk::app_lock
