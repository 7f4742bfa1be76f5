/*
 * Seals and opens whole files with AES-256-GCM one chunk at a time, hashing the sealed bytes in
 * the same pass. The *Now functions block and throw on failure; sealFile and openFile run them
 * through vault::onWorker and await the outcome. Sealing writes straight to its target, while
 * opening decrypts into a .part file that is renamed at the end. Both hash nonce, ciphertext and
 * tag in file order, so the digest sealing returns is the one opening accepts as expectedSha, and
 * it equals fileSha256 of the sealed file.
 */
#include "im/vault/vault_file_crypto.h"

#include "im/vault/vault_crypto.h"
#include "im/vault/vault_worker.h"

#include "cryptokit/crypto_kit.h"

#include <QFile>
#include <QScopeGuard>

#include <memory>
#include <stdexcept>

namespace fenk::vault_crypto {

using vault::kKeyBytes;
using vault::kNonceBytes;
using vault::kSealOverhead;
using vault::kTagBytes;
using vault::VaultDecryptException;

namespace {

struct FileCipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { openssl().EVP_CIPHER_CTX_free(c); }
};
using FileCipher = std::unique_ptr<EVP_CIPHER_CTX, FileCipherFree>;

// SHA-256 through OpenSSL (it uses the CPU's SHA instructions where there are
// some: several times Qt's own hashing, which would halve the file speed).
class Sha256Stream {
public:
    Sha256Stream() : ctx_(openssl().EVP_MD_CTX_new()) {
        if (!ctx_ || openssl().EVP_DigestInit_ex(ctx_, openssl().EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    ~Sha256Stream() { openssl().EVP_MD_CTX_free(ctx_); }
    // The object owns its raw context, and a copy would free it a second time.
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void add(const char* data, qint64 size) {
        if (size > 0 && openssl().EVP_DigestUpdate(ctx_, data, std::size_t(size)) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    void add(const QByteArray& bytes) { add(bytes.constData(), bytes.size()); }
    // Ends the digest, so call it once and after the last add. The 32 digest bytes become 64 hex
    // digits.
    QString hex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (openssl().EVP_DigestFinal_ex(ctx_, out, &length) != 1)
            throw std::runtime_error("SHA-256 failed");
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(length)).toHex());
    }

private:
    EVP_MD_CTX* ctx_;
};

// data() detaches a shared array first, so OpenSSL writes into this array's own buffer and not
// into one a copy still uses.
unsigned char* writable(QByteArray& a) { return reinterpret_cast<unsigned char*>(a.data()); }
const unsigned char* readable(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }

[[noreturn]] void ioFailure(const QFile& file) {
    throw std::runtime_error(("vault file " + file.fileName() + ": " + file.errorString()).toStdString());
}

// A short write counts as a failure too, because a gap would shift everything after it in the
// nonce, ciphertext, tag layout.
void writeAll(QFile& out, const char* data, qint64 size) {
    if (out.write(data, size) != size) ioFailure(out);
}

QFile::Permissions ownerOnly() { return QFile::ReadOwner | QFile::WriteOwner; }

// Opens path for writing, readable by its owner only from the first byte on.
void openPrivate(QFile& file) {
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) ioFailure(file);
    file.setPermissions(ownerOnly());
}

}  // namespace

QString sha256Hex(const QByteArray& bytes) {
    Sha256Stream hash;
    hash.add(bytes);
    return hash.hex();
}

// An empty file yields the digest of zero bytes, which differs from the empty string returned when
// opening fails.
QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    Sha256Stream hash;
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;) hash.add(chunk.constData(), n);
    return hash.hex();
}

SealedFile sealFileNow(const SecretBytes& key, const QByteArray& nonce, const QString& from, const QString& to) {
    if (key.size() != std::size_t(kKeyBytes) || nonce.size() != kNonceBytes)
        throw std::invalid_argument("a 32-byte key and a 12-byte nonce are needed");
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly)) ioFailure(in);
    openPrivate(out);
    const auto& ssl = openssl();
    FileCipher ctx(ssl.EVP_CIPHER_CTX_new());
    if (!ctx || ssl.EVP_EncryptInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, key.data(), readable(nonce)) != 1)
        throw std::runtime_error("AES-256-GCM sealing failed");
    Sha256Stream hash;
    SealedFile sealed;
    // Each output byte passes through here, which keeps the file, its digest and its size in step.
    auto put = [&](const char* data, qint64 size) {
        writeAll(out, data, size);
        hash.add(data, size);
        sealed.size += size;
    };
    put(nonce.constData(), nonce.size());
    QByteArray plain(kChunkBytes, Qt::Uninitialized), cipher(kChunkBytes + 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(plain.data(), plain.size());
        if (n < 0) ioFailure(in);
        if (n == 0) break;
        int produced = 0;
        if (ssl.EVP_EncryptUpdate(ctx.get(), writable(cipher), &produced, readable(plain), int(n)) != 1)
            throw std::runtime_error("AES-256-GCM sealing failed");
        put(cipher.constData(), produced);
    }
    // The tag exists only after EncryptFinal, so the order of these two calls is fixed. GCM pads
    // nothing, so the final step adds no ciphertext.
    int produced = 0;
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    if (ssl.EVP_EncryptFinal_ex(ctx.get(), writable(cipher), &produced) != 1 ||
        ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, writable(tag)) != 1)
        throw std::runtime_error("AES-256-GCM sealing failed");
    put(cipher.constData(), produced);
    put(tag.constData(), tag.size());
    // write() may only have filled QFile's buffer; flushing makes a full disk fail here, before a
    // digest is returned for a file that is incomplete.
    if (!out.flush()) ioFailure(out);
    sealed.sha = hash.hex();
    return sealed;
}

void openFileNow(const SecretBytes& key, const QString& from, const QString& to, const QString& expectedSha) {
    if (key.size() != std::size_t(kKeyBytes)) throw std::invalid_argument("the vault key must be 32 bytes");
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) ioFailure(in);
    const qint64 total = in.size();
    if (total < kSealOverhead) throw VaultDecryptException();
    Sha256Stream hash;
    // The tag lies at the end but is read up front, then the position returns to the first
    // ciphertext byte. With total = 100 the tag starts at 84 and the ciphertext fills bytes 12 to
    // 83, 72 bytes in all.
    const QByteArray nonce = in.read(kNonceBytes);
    if (!in.seek(total - kTagBytes)) ioFailure(in);
    const QByteArray tag = in.read(kTagBytes);
    if (nonce.size() != kNonceBytes || tag.size() != kTagBytes || !in.seek(kNonceBytes)) ioFailure(in);
    hash.add(nonce);

    const QString partial = to + QStringLiteral(".part");
    QFile out(partial);
    openPrivate(out);
    bool done = false;
    // Runs on each exception from here on and drops the unverified plaintext. It is declared after
    // out, so it runs while out still exists, and it closes the file first because Windows won't
    // remove an open one.
    const auto cleanup = qScopeGuard([&] {
        if (!done) {
            out.close();
            QFile::remove(partial);
        }
    });
    const auto& ssl = openssl();
    FileCipher ctx(ssl.EVP_CIPHER_CTX_new());
    if (!ctx || ssl.EVP_DecryptInit_ex(ctx.get(), ssl.EVP_aes_256_gcm(), nullptr, key.data(), readable(nonce)) != 1)
        throw std::runtime_error("AES-256-GCM opening failed");
    QByteArray cipher(kChunkBytes, Qt::Uninitialized), plain(kChunkBytes + 16, Qt::Uninitialized);
    // A total of exactly 28 means an empty plaintext: the loop is skipped, but the tag is still
    // checked below.
    for (qint64 left = total - kSealOverhead; left > 0;) {
        const qint64 n = in.read(cipher.data(), std::min<qint64>(left, cipher.size()));
        if (n <= 0) ioFailure(in);
        left -= n;
        hash.add(cipher.constData(), n);
        int produced = 0;
        if (ssl.EVP_DecryptUpdate(ctx.get(), writable(plain), &produced, readable(cipher), int(n)) != 1)
            throw std::runtime_error("AES-256-GCM opening failed");
        writeAll(out, plain.constData(), produced);
    }
    // Hashed last, although read early, because the digest covers the file in its stored order.
    hash.add(tag);
    // Catches another item's file sealed under the same key, which would pass the tag check. The
    // comparison is exact, so expectedSha must be lower-case hex.
    if (!expectedSha.isEmpty() && hash.hex() != expectedSha)
        throw VaultDecryptException();
    int produced = 0;
    // The expected tag has to be set before DecryptFinal, which does the comparing; until that
    // returns 1 the bytes in the .part file are unverified.
    if (ssl.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<char*>(tag.constData())) != 1)
        throw std::runtime_error("AES-256-GCM opening failed");
    if (ssl.EVP_DecryptFinal_ex(ctx.get(), writable(plain), &produced) != 1) throw VaultDecryptException();
    writeAll(out, plain.constData(), produced);
    if (!out.flush()) ioFailure(out);
    out.close();
    // QFile::rename won't replace an existing file, so an older one at to is removed first, and
    // only once the tag has passed.
    QFile::remove(to);
    if (!QFile::rename(partial, to)) ioFailure(out);
    done = true;
}

QCoro::Task<SealedFile> sealFile(SecretBytes key, QString from, QString to) {
    const QByteArray nonce = randomBytes(kNonceBytes);
    auto work = vault::onWorker([key = std::move(key), nonce, from, to] { return sealFileNow(key, nonce, from, to); });
    co_return co_await std::move(work);
}

QCoro::Task<> openFile(SecretBytes key, QString from, QString to, QString expectedSha) {
    // onWorker keeps the result in a std::optional, which cannot hold void, so the lambda returns
    // a dummy value.
    auto work = vault::onWorker([key = std::move(key), from, to, expectedSha] {
        openFileNow(key, from, to, expectedSha);
        return true;
    });
    co_await std::move(work);
}

}  // namespace fenk::vault_crypto
