/*
 * Derives keys from passwords with PBKDF2 and seals data with AES-256-GCM through OpenSSL. The
 * functions ending in Now do the work on the calling thread; the coroutines prepare their inputs
 * and run those functions through onWorker. The vault key is random, and the password only yields
 * a second key, the kek, that wraps it in a record with the salt and iteration count. Sealed data
 * is laid out as nonce, ciphertext and tag, an order sealNow and openNow must share. A failed
 * authentication raises VaultDecryptException, while malformed base64 or a wrong key size raises
 * invalid_argument.
 */
#include "im/vault/vault_crypto.h"

#include "im/vault/vault_worker.h"

#include "cryptokit/crypto_kit.h"

#include <memory>
#include <stdexcept>

namespace fenk::vault_crypto {

using vault::kKeyBytes;
using vault::kNonceBytes;
using vault::kSaltBytes;
using vault::kSealOverhead;
using vault::kTagBytes;
using vault::onWorker;
using vault::VaultDecryptException;

namespace {

// Frees the context on every way out, including the throws; unique_ptr does not call it for a null
// pointer.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { openssl().EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

void needKey(const SecretBytes& key) {
    // OpenSSL gets the key as a bare pointer without a length, so a shorter key would make it read
    // past the buffer.
    if (key.size() != std::size_t(kKeyBytes)) throw std::invalid_argument("the vault key must be 32 bytes");
}

const unsigned char* bytesOf(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// Base64 that must decode strictly; anything else is a damaged record, not a wrong password.
QByteArray strictBase64(const QString& text) {
    // By default Qt skips invalid characters and decodes the rest, which would turn a damaged
    // record into wrong bytes without notice.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::invalid_argument("the vault record is not valid base64");
    return std::move(*decoded);
}

}  // namespace

QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    if (n > 0 && openssl().RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw std::runtime_error("no secure random source");
    return out;
}

SecretBytes deriveKekNow(const SecretBytes& password, const QByteArray& salt, qint64 iterations) {
    // Checked before the count is narrowed to int below; it also caps how long a record can keep
    // the derivation running.
    if (iterations < 1 || iterations > vault::kMaxIterations)
        throw std::invalid_argument("the vault key record asks for an unusable iteration count");
    SecretBytes kek(kKeyBytes);
    // An empty password is a valid input; the pointer must still not be null.
    static const char noPassword = 0;
    const char* pass = password.empty() ? &noPassword : reinterpret_cast<const char*>(password.data());
    const auto& ssl = openssl();
    if (ssl.PKCS5_PBKDF2_HMAC(pass, int(password.size()), bytesOf(salt), int(salt.size()),
                              int(iterations), ssl.EVP_sha256(), kKeyBytes, kek.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return kek;
}

QByteArray sealNow(const SecretBytes& key, const QByteArray& nonce, const QByteArray& plain) {
    needKey(key);
    // The cipher is used with its default nonce length of 12 bytes and is never told the real
    // size. A nonce must not repeat under the same key, or GCM loses its protection; the
    // coroutines draw a new one for each seal.
    if (nonce.size() != kNonceBytes) throw std::invalid_argument("the nonce must be 12 bytes");
    const auto& ssl = openssl();
    CipherCtx ctx(ssl.EVP_CIPHER_CTX_new());
    // The buffer can start uninitialized because nonce, ciphertext and tag fill it. GCM ciphertext
    // is as long as the plaintext: for a 32-byte key, the nonce takes bytes 0 to 11, the
    // ciphertext 12 to 43, and the tag starts at 44.
    QByteArray out(plain.size() + kSealOverhead, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::copy(nonce.begin(), nonce.end(), out.begin());
    int n = 0, tail = 0;
    // The order of this chain matters: the tag exists only after the final step, and the first
    // failure skips the remaining calls.
    if (!ctx ||
        ssl.EVP_EncryptInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, key.data(), bytesOf(nonce)) != 1 ||
        ssl.EVP_EncryptUpdate(ctx.get(), o + kNonceBytes, &n, bytesOf(plain), int(plain.size())) != 1 ||
        ssl.EVP_EncryptFinal_ex(ctx.get(), o + kNonceBytes + n, &tail) != 1 ||
        ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, o + kNonceBytes + plain.size()) != 1)
        throw std::runtime_error("AES-256-GCM sealing failed");
    return out;
}

QByteArray openNow(const SecretBytes& key, const QByteArray& sealed) {
    needKey(key);
    // Too short to hold even a nonce and a tag. Input of exactly that size is valid and opens to
    // empty data.
    if (sealed.size() < kSealOverhead) throw VaultDecryptException();
    const qsizetype length = sealed.size() - kSealOverhead;
    const unsigned char* in = bytesOf(sealed);
    const auto& ssl = openssl();
    CipherCtx ctx(ssl.EVP_CIPHER_CTX_new());
    QByteArray plain(length, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(plain.data());
    int n = 0;
    if (!ctx || ssl.EVP_DecryptInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, key.data(), in) != 1 ||
        ssl.EVP_DecryptUpdate(ctx.get(), p, &n, in + kNonceBytes, int(length)) != 1 ||
        ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                const_cast<unsigned char*>(in + kNonceBytes + length)) != 1)
        throw std::runtime_error("AES-256-GCM opening failed");
    int tail = 0;
    // The tag is compared only here. Until this succeeds, plain holds unauthenticated bytes and
    // must not be returned. A wrong key and altered data fail alike, so the exception cannot tell
    // them apart.
    if (ssl.EVP_DecryptFinal_ex(ctx.get(), p + n, &tail) != 1) throw VaultDecryptException();
    return plain;
}

QCoro::Task<SecretBytes> deriveKek(QString password, QByteArray salt, qint64 iterations) {
    SecretBytes secret = SecretBytes::utf8(password);
    // The lambda owns its password bytes and salt, so the worker does not depend on this
    // coroutine's variables.
    auto work = onWorker([secret = std::move(secret), salt, iterations] { return deriveKekNow(secret, salt, iterations); });
    co_return co_await std::move(work);
}

QCoro::Task<api::VaultKey> wrapVaultKey(SecretBytes key, QString password, int iterations) {
    needKey(key);
    // A new salt and nonce for each call mean that wrapping the same key twice under one password
    // gives different records.
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray nonce = randomBytes(kNonceBytes);
    SecretBytes secret = SecretBytes::utf8(password);
    auto work = onWorker([key = std::move(key), secret = std::move(secret), salt, nonce, iterations] {
        const SecretBytes kek = deriveKekNow(secret, salt, iterations);
        QByteArray plain(reinterpret_cast<const char*>(key.data()), int(key.size()));
        QByteArray wrapped = sealNow(kek, nonce, plain);
        // A QByteArray does not wipe itself, unlike kek and the captured secrets, so this plain
        // copy of the vault key is overwritten by hand.
        vault::wipeBytes(plain.data(), std::size_t(plain.size()));
        return wrapped;
    });
    QByteArray wrapped = co_await std::move(work);
    api::VaultKey record;
    record.salt = QString::fromLatin1(salt.toBase64());
    record.iter = iterations;
    record.wrapped = QString::fromLatin1(wrapped.toBase64());
    co_return record;
}

QCoro::Task<std::pair<SecretBytes, api::VaultKey>> createVaultKey(QString password, int iterations) {
    SecretBytes key(kKeyBytes);
    if (openssl().RAND_bytes(key.data(), kKeyBytes) != 1) throw std::runtime_error("no secure random source");
    // The key is copied, not moved, because it is also returned to the caller below.
    auto wrapping = wrapVaultKey(key, password, iterations);
    api::VaultKey record = co_await std::move(wrapping);
    co_return std::pair<SecretBytes, api::VaultKey>(std::move(key), std::move(record));
}

QCoro::Task<SecretBytes> unwrapVaultKey(api::VaultKey record, QString password) {
    // Both fields are decoded before any work is queued, so a damaged record fails without the
    // cost of a key derivation.
    const QByteArray salt = strictBase64(record.salt);
    const QByteArray wrapped = strictBase64(record.wrapped);
    SecretBytes secret = SecretBytes::utf8(password);
    const qint64 iterations = record.iter;
    auto work = onWorker([secret = std::move(secret), salt, wrapped, iterations] {
        const SecretBytes kek = deriveKekNow(secret, salt, iterations);
        QByteArray plain = openNow(kek, wrapped);
        SecretBytes key = SecretBytes::of(plain);
        if (!plain.isEmpty()) vault::wipeBytes(plain.data(), std::size_t(plain.size()));
        // Data can authenticate and still have the wrong length; it is then treated as a failed
        // decryption, so the caller gets a full 32-byte key or an exception.
        if (key.size() != std::size_t(kKeyBytes)) throw VaultDecryptException();
        return key;
    });
    co_return co_await std::move(work);
}

QCoro::Task<QByteArray> vaultEncrypt(SecretBytes key, QByteArray plain) {
    // Reports a bad key before a nonce is drawn or the worker is involved; sealNow repeats the
    // test for direct callers.
    needKey(key);
    const QByteArray nonce = randomBytes(kNonceBytes);
    auto work = onWorker([key = std::move(key), nonce, plain = std::move(plain)] { return sealNow(key, nonce, plain); });
    co_return co_await std::move(work);
}

QCoro::Task<QByteArray> vaultDecrypt(SecretBytes key, QByteArray sealed) {
    needKey(key);
    auto work = onWorker([key = std::move(key), sealed = std::move(sealed)] { return openNow(key, sealed); });
    co_return co_await std::move(work);
}

QCoro::Task<QString> encryptMeta(SecretBytes key, VaultMeta meta) {
    const QByteArray text = QByteArray::fromStdString(meta.toJson().dump());
    auto sealing = vaultEncrypt(std::move(key), text);
    const QByteArray sealed = co_await std::move(sealing);
    // Base64 lets the sealed bytes travel as text; decryptMeta reverses the two steps in the
    // opposite order.
    co_return QString::fromLatin1(sealed.toBase64());
}

QCoro::Task<VaultMeta> decryptMeta(SecretBytes key, QString text) {
    // Far above any real record (a name and two digests), far below harm.
    if (text.size() > 64 * 1024) throw vault::BadVaultMeta("the vault metadata is too long");
    // The longest accepted text, 65,536 characters, decodes to at most 49,152 bytes. Parsing comes
    // last, so metaFromText sees only text that has authenticated under the key.
    const QByteArray sealed = strictBase64(text);
    auto opening = vaultDecrypt(std::move(key), sealed);
    const QByteArray plain = co_await std::move(opening);
    co_return vault::metaFromText(plain);
}

}  // namespace fenk::vault_crypto
