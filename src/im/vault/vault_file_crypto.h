#pragma once
// Sealing and opening whole files in the vault's layout (nonce | ciphertext |
// tag) one chunk at a time, so a 100 MiB video never sits in memory twice.
// Opening writes beside the target and puts the plaintext in place only after
// the tag checked out: no unverified byte is ever left where a viewer looks.
// Every file written is readable by its owner only.
#include "im/vault/secret_bytes.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

namespace fenk::vault_crypto {

using vault::SecretBytes;

constexpr qint64 kChunkBytes = qint64(1) << 20;

struct SealedFile {
    qint64 size = 0;  // of the sealed file: plain length + 28
    QString sha;      // lower-case hex SHA-256 of the sealed file
};

// Lower-case hex SHA-256 of bytes.
QString sha256Hex(const QByteArray& bytes);
// The same of a file, read in chunks; empty when it cannot be read.
QString fileSha256(const QString& path);

// ---- on the calling thread ----
SealedFile sealFileNow(const SecretBytes& key, const QByteArray& nonce, const QString& from, const QString& to);
// Throws VaultDecryptException when the file is too short, its tag fails or
// its SHA-256 is not expectedSha (when given); other I/O failures throw
// std::runtime_error. Nothing is left at to on failure.
void openFileNow(const SecretBytes& key, const QString& from, const QString& to, const QString& expectedSha = {});

// ---- on a worker ----
QCoro::Task<SealedFile> sealFile(SecretBytes key, QString from, QString to);
QCoro::Task<> openFile(SecretBytes key, QString from, QString to, QString expectedSha = {});

}  // namespace fenk::vault_crypto
