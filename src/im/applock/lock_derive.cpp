#include "im/applock/lock_derive.h"

#include "cryptokit/crypto_kit.h"
#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <memory>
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

struct LockMacFree {
    void operator()(EVP_MAC* m) const { openssl().EVP_MAC_free(m); }
    void operator()(EVP_MAC_CTX* c) const { openssl().EVP_MAC_CTX_free(c); }
};

// One HMAC-SHA256 on a context keyed once: starting again without a key keeps
// the key's prepared state, so each round hashes only its data.
void lockHmacOnce(EVP_MAC_CTX* mac, const unsigned char* data, size_t size, Block& out) {
    size_t length = 0;
    const auto& ssl = openssl();
    if (!ssl.EVP_MAC_init(mac, nullptr, 0, nullptr) || !ssl.EVP_MAC_update(mac, data, size) ||
        !ssl.EVP_MAC_final(mac, out.data(), &length, out.size()) || length != out.size())
        throw std::runtime_error("HMAC-SHA256 failed");
}

}  // namespace

QString pbkdf2Sha256(const QString& password, const QByteArray& salt, int rounds) {
    const QByteArray key = password.toUtf8();
    const auto& ssl = openssl();
    const std::unique_ptr<EVP_MAC, LockMacFree> hmac(ssl.EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    const std::unique_ptr<EVP_MAC_CTX, LockMacFree> mac(hmac ? ssl.EVP_MAC_CTX_new(hmac.get()) : nullptr);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {ssl.OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 ssl.OSSL_PARAM_construct_end()};
    // An empty password is a valid key; the pointer must still not be null.
    static const unsigned char noKey = 0;
    const auto* keyData = key.isEmpty() ? &noKey : reinterpret_cast<const unsigned char*>(key.constData());
    if (!mac || !ssl.EVP_MAC_init(mac.get(), keyData, size_t(key.size()), params))
        throw std::runtime_error("HMAC-SHA256 failed");

    QByteArray first = salt;
    first.append(QByteArray::fromRawData("\x00\x00\x00\x01", 4));
    Block u{};
    lockHmacOnce(mac.get(), reinterpret_cast<const unsigned char*>(first.constData()),
                 size_t(first.size()), u);
    Block t = u;
    for (int i = 1; i < rounds; ++i) {
        Block next{};
        lockHmacOnce(mac.get(), u.data(), u.size(), next);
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
