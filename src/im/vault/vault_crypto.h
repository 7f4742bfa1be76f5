#pragma once
// The vault's cryptography on OpenSSL: PBKDF2-HMAC-SHA256 (RFC 8018) turns the
// vault password into a key-encryption key, AES-256-GCM (96-bit nonce, 128-bit
// tag, no associated data) seals everything. A sealed value is
//   nonce (12) | ciphertext (n) | tag (16)
// so it is always 28 bytes longer than its plaintext. The vault key (32 random
// bytes) is sealed under the key-encryption key; files, thumbnails and
// metadata are sealed under the vault key.
//
// The *Now functions do the work on the calling thread (workers, tests); the
// tasks run it on a worker of their own and hand the result back, so the UI
// thread never derives or seals. Nonces and salts are drawn on the calling
// thread. Keys travel as SecretBytes: each copy is wiped when it goes.
#include "api/records/vault_records.h"
#include "im/vault/secret_bytes.h"
#include "im/vault/vault_meta.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace fenk::vault {

// Too short, a failed tag check (wrong key or password, damaged or swapped
// data) or an unwrapped key of the wrong length.
struct VaultDecryptException : std::exception {
    const char* what() const noexcept override { return "decrypt failed"; }
};

constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kSealOverhead = kNonceBytes + kTagBytes;
// Every new wrapping of the vault key uses this many PBKDF2 passes; the count
// travels in each key record, so older records keep theirs.
constexpr int kIterations = 200'000;
// A record asking for more passes than this is refused instead of derived
// (a hostile record could otherwise keep a worker busy for hours).
constexpr qint64 kMaxIterations = 10'000'000;

}  // namespace fenk::vault

namespace fenk::vault_crypto {

using vault::SecretBytes;
using vault::VaultMeta;

// n bytes from OpenSSL's secure random source.
QByteArray randomBytes(int n);

// ---- on the calling thread ----
SecretBytes deriveKekNow(const SecretBytes& password, const QByteArray& salt, qint64 iterations);
QByteArray sealNow(const SecretBytes& key, const QByteArray& nonce, const QByteArray& plain);
// Throws VaultDecryptException on a short value or a failed tag check.
QByteArray openNow(const SecretBytes& key, const QByteArray& sealed);

// ---- on a worker ----
QCoro::Task<SecretBytes> deriveKek(QString password, QByteArray salt, qint64 iterations);
// A new vault key and its record wrapped under password.
QCoro::Task<std::pair<SecretBytes, api::VaultKey>> createVaultKey(QString password, int iterations);
QCoro::Task<api::VaultKey> wrapVaultKey(SecretBytes key, QString password, int iterations);
// The 32-byte vault key, or VaultDecryptException (wrong password). Bad base64
// or an iteration count outside 1..kMaxIterations fail with another error.
QCoro::Task<SecretBytes> unwrapVaultKey(api::VaultKey record, QString password);
QCoro::Task<QByteArray> vaultEncrypt(SecretBytes key, QByteArray plain);
QCoro::Task<QByteArray> vaultDecrypt(SecretBytes key, QByteArray sealed);
// Base64 of the sealed UTF-8 JSON text of meta.toJson().
QCoro::Task<QString> encryptMeta(SecretBytes key, VaultMeta meta);
// Opened metadata that is not a JSON object reads as an empty record.
QCoro::Task<VaultMeta> decryptMeta(SecretBytes key, QString text);

}  // namespace fenk::vault_crypto
