/*
 * Derives a salted hash from a secret and checks a later secret by deriving again with the kept
 * salt. Failures of the random source or the derivation throw, so no half-made hash is returned.
 */
#include "backend/accounts/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace fenk::backend {

namespace {
// Not stored beside the hash, so changing it makes every password already kept stop matching.
constexpr int kIterations = 20'000;

QByteArray derive(const QByteArray& secret, const QByteArray& salt) {
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), kIterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}
}  // namespace

QByteArray secureRandom(int bytes) {
    QByteArray out(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), bytes) != 1)
        throw std::runtime_error("no secure random source");
    return out;
}

PasswordHash PasswordHash::make(const QByteArray& secret) {
    PasswordHash p;
    p.salt = secureRandom(16);
    p.hash = derive(secret, p.salt);
    return p;
}

bool PasswordHash::matches(const QByteArray& secret) const {
    // Without this an account with no password would be compared against an empty hash, which
    // equals anything.
    if (!isSet()) return false;
    const QByteArray got = derive(secret, salt);
    // Takes the same time wherever the bytes differ, so timing does not tell how much matched.
    return CRYPTO_memcmp(got.constData(), hash.constData(), size_t(hash.size())) == 0;
}

}  // namespace fenk::backend
