// The vault's primitives against published answers (PBKDF2-HMAC-SHA256 and
// NIST's AES-256-GCM cases), the sealed layout, and every way opening must
// fail: short input, any changed byte, a wrong password or key, a file or
// thumbnail answered for another item's.
#include "im/vault/vault_crypto.h"
#include "im/vault/vault_file_crypto.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace fenk {
namespace {

using test::await;
using vault::SecretBytes;
using vault::VaultDecryptException;
namespace vc = vault_crypto;

// The calls ending in Now take key, nonce and salt from the caller, so they can be held against
// fixed answers; vaultEncrypt picks its own nonce and is judged by size, round trip and the
// exception thrown on opening. Both produce one layout: 12 bytes of nonce, the ciphertext, then 16
// bytes of tag, so sealing adds 28 bytes. Two failures are kept apart throughout:
// VaultDecryptException when a value does not open, std::invalid_argument for a caller's mistake
// or damaged record text. The file tests at the end seal in chunks and check the result with the
// in-memory opener.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
SecretBytes keyOf(const char* hexText) { return SecretBytes::of(hex(hexText)); }
// This constructor makes a deep copy, so the result stays valid after the SecretBytes is gone.
QByteArray bytesOf(const SecretBytes& s) { return QByteArray(reinterpret_cast<const char*>(s.data()), int(s.size())); }

TEST(VaultCrypto, Pbkdf2Sha256MatchesPublishedVectors) {
    const struct {
        const char* password;
        const char* salt;
        int iterations;
        // The derived key is 32 bytes, the length of an AES-256 key. In PBKDF2 the first block
        // does not depend on how much output is asked for, so a longer published answer can be cut
        // to its start.
        const char* first32;
    } cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        // RFC 7914, section 11 (the first 32 of its 64 bytes).
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
    };
    for (const auto& c : cases) {
        // The salt goes in as raw bytes here; a key record holds such bytes as base64 text.
        const SecretBytes kek = vc::deriveKekNow(SecretBytes::utf8(c.password), c.salt, c.iterations);
        EXPECT_EQ(bytesOf(kek).toHex(), QByteArray(c.first32)) << c.password << " / " << c.iterations;
    }
    // A record brings its own pass count, so the count needs a ceiling: one pass above it is
    // refused as a bad argument instead of being computed.
    EXPECT_THROW(vc::deriveKekNow(SecretBytes::utf8("pw"), "salt", vault::kMaxIterations + 1), std::invalid_argument);
}

TEST(VaultCrypto, AesGcmMatchesNistCasesInTheSealedLayout) {
    const struct {
        const char* key;
        const char* nonce;
        const char* plain;
        const char* cipherAndTag;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
         "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const auto& c : cases) {
        // The nonce is handed in only to reproduce the published answers. Using one twice under
        // the same key breaks GCM, so other sealing needs a fresh one.
        const QByteArray sealed = vc::sealNow(keyOf(c.key), hex(c.nonce), hex(c.plain));
        // The nonce leads the sealed value, which lets openNow work from the key and this one
        // value. The second case gives 12 + 16 + 16 = 44 bytes.
        EXPECT_EQ(sealed.toHex(), QByteArray(c.nonce) + c.cipherAndTag);
        EXPECT_EQ(vc::openNow(keyOf(c.key), sealed), hex(c.plain));
    }
}

TEST(VaultCrypto, OpeningFailsOnShortChangedOrForeignValues) {
    const SecretBytes key = SecretBytes::of(vc::randomBytes(32));
    // Empty content is valid: it seals to nonce and tag alone, 12 + 0 + 16 = 28 bytes, and opens
    // to empty again.
    const QByteArray empty = await(vc::vaultEncrypt(key, {}));
    EXPECT_EQ(empty.size(), 28);
    EXPECT_TRUE(await(vc::vaultDecrypt(key, empty)).isEmpty());
    // At 27 bytes there is no room for both nonce and tag, so this is one below the smallest value
    // that can open.
    EXPECT_THROW(await(vc::vaultDecrypt(key, QByteArray(27, 'x'))), VaultDecryptException);

    const QByteArray plain("a picture's bytes");
    const QByteArray sealed = await(vc::vaultEncrypt(key, plain));
    EXPECT_EQ(sealed.size(), plain.size() + 28);
    EXPECT_NE(sealed, await(vc::vaultEncrypt(key, plain))) << "a fresh nonce each time";
    for (int i = 0; i < sealed.size(); ++i) {  // nonce, ciphertext and tag alike
        QByteArray changed = sealed;
        // Flipping a bit guarantees a different byte, where a fixed value could match the random
        // one by chance. The 17-byte text seals to 45 bytes: 0 to 11 are nonce, 12 to 28
        // ciphertext, 29 to 44 tag.
        changed[i] = char(changed[i] ^ 0x01);
        EXPECT_THROW(vc::openNow(key, changed), VaultDecryptException) << "byte " << i;
    }
    // GCM cannot tell a wrong key from altered data, since both only show as a tag mismatch; hence
    // the same exception.
    EXPECT_THROW(vc::openNow(SecretBytes::of(vc::randomBytes(32)), sealed), VaultDecryptException);
    EXPECT_THROW(vc::openNow(SecretBytes::of(vc::randomBytes(16)), sealed), std::invalid_argument)
        << "a key of the wrong length is a caller's error, not a wrong password";
}

TEST(VaultCrypto, KeyRecordsWrapWithTheirOwnPassesAndRefuseWrongPasswords) {
    auto [key, record] = await(vc::createVaultKey("correct horse", vault::kIterations), 60'000);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(record.iter, 200000);
    // 16 bytes of salt become 24 base64 characters.
    EXPECT_EQ(record.salt.size(), 24);
    // The 32-byte key seals to 60 bytes, which is 80 base64 characters.
    EXPECT_EQ(record.wrapped.size(), 80);
    EXPECT_EQ(record.toJson().dump().find("correct"), std::string::npos) << "the password never travels";
    EXPECT_TRUE(await(vc::unwrapVaultKey(record, "correct horse"), 60'000) == key);
    EXPECT_THROW(await(vc::unwrapVaultKey(record, "correct hors"), 60'000), VaultDecryptException);

    // A record of fewer passes (an older one) opens with its own count.
    const api::VaultKey light = await(vc::wrapVaultKey(key, "pw", 1000));
    EXPECT_TRUE(await(vc::unwrapVaultKey(light, "pw")) == key);
    // A record without "iter" reads as 200,000 passes; a wrong type is refused.
    Json j = light.toJson();
    // The record was written with 1000 passes, so reading 200000 back shows the default at work.
    // It would no longer unwrap, because another count derives another key.
    j.erase("iter");
    EXPECT_EQ(api::VaultKey::fromJson(j).iter, 200000);
    j["iter"] = "1000";
    EXPECT_ANY_THROW(api::VaultKey::fromJson(j));

    // A sealed value that is not 32 bytes long is no vault key.
    const QByteArray salt = vc::randomBytes(16);
    // The record is built by hand with the right password, so its tag checks out and only the
    // 31-byte length is left to refuse.
    const SecretBytes kek = vc::deriveKekNow(SecretBytes::utf8("pw"), salt, 1000);
    const api::VaultKey shortKey{QString::fromLatin1(salt.toBase64()), 1000,
                                 QString::fromLatin1(vc::sealNow(kek, vc::randomBytes(12), QByteArray(31, 'k')).toBase64())};
    EXPECT_THROW(await(vc::unwrapVaultKey(shortKey, "pw")), VaultDecryptException);
    // Damaged text is an error of its own, never a wrong password.
    EXPECT_THROW(await(vc::unwrapVaultKey({"%%%", 1000, light.wrapped}, "pw")), std::invalid_argument);
}

TEST(VaultCrypto, MetadataRoundTripsAndReadsLeniently) {
    const SecretBytes key = SecretBytes::of(vc::randomBytes(32));
    const vault::VaultMeta video{"clip.MOV", "video/quicktime", 0, 0, 1234, "ab", ""};
    const Json written = video.toJson();
    // Zero sizes and an empty digest are left out of the JSON instead of being written as 0 or "".
    EXPECT_FALSE(written.contains("w") || written.contains("h") || written.contains("thumbSha"));
    const vault::VaultMeta back = await(vc::decryptMeta(key, await(vc::encryptMeta(key, video))));
    EXPECT_EQ(back.name, "clip.MOV");
    EXPECT_TRUE(back.video());
    EXPECT_EQ(back.size, 1234);
    EXPECT_EQ(back.fileSha, "ab");

    // Seals any text as metadata, going round toJson to reach shapes it would not write.
    auto sealText = [&](const QByteArray& text) {
        return QString::fromLatin1(vc::sealNow(key, vc::randomBytes(12), text).toBase64());
    };
    // Valid JSON that is not an object reads as metadata with every field at its default.
    const vault::VaultMeta fromList = await(vc::decryptMeta(key, sealText("[1,2]")));
    EXPECT_TRUE(fromList.name.isEmpty() && fromList.type.isEmpty() && fromList.w == 0 && fromList.size == 0);
    // A null counts as absent, and a fraction is cut, not rounded: 12.7 gives 12.
    EXPECT_EQ(await(vc::decryptMeta(key, sealText(R"({"name":null,"w":12.7})"))).w, 12);
    EXPECT_THROW(await(vc::decryptMeta(key, sealText(R"({"w":"12"})"))), vault::BadVaultMeta);
    EXPECT_ANY_THROW(await(vc::decryptMeta(key, sealText("{not json"))));
    // The text "{}" would read without complaint, so the exception must come from the key.
    EXPECT_THROW(await(vc::decryptMeta(SecretBytes::of(vc::randomBytes(32)), sealText("{}"))), VaultDecryptException);
}

TEST(VaultCrypto, ItemListSkipsUnusableEntries) {
    // Of the three entries, one has an empty id and one is no object. The third stays, its number
    // 7 turned into the text "7".
    const Json reply = {{"items", {{{"id", ""}}, 5, {{"id", 7}, {"blob", "b"}}}}};
    const auto items = api::VaultItem::listFrom(reply);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, "7");
    EXPECT_TRUE(api::VaultItem::listFrom(Json::array()).isEmpty());
}

class VaultFileSealing : public ::testing::Test {
protected:
    // The file is closed when f goes out of scope, so the bytes are written out by the time the
    // caller uses the path.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // A file that cannot be opened reads as empty, so compare only with content that is not empty.
    QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    SecretBytes key = SecretBytes::of(vc::randomBytes(32));
};

TEST_F(VaultFileSealing, StreamedSealingIsTheSameLayoutAndChecksItsDigest) {
    // Over several chunks and not a multiple of the block size.
    QByteArray plain(int(vc::kChunkBytes * 2 + 777), Qt::Uninitialized);
    // The product alone repeats every 256 bytes; the shifted term moves the pattern on by one
    // every 512.
    for (int i = 0; i < plain.size(); ++i) plain[i] = char(i * 31 + (i >> 9));
    const QString from = write("plain.jpg", plain), sealedPath = dir.filePath("s.bin"), to = dir.filePath("open.jpg");
    const vc::SealedFile sealed = await(vc::sealFile(key, from, sealedPath));
    EXPECT_EQ(sealed.size, plain.size() + 28);
    // The digest covers the sealed bytes, not the plain ones.
    EXPECT_EQ(sealed.sha, vc::fileSha256(sealedPath));
    EXPECT_EQ(QFile::permissions(sealedPath) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(vc::openNow(key, read(sealedPath)), plain) << "readable by the in-memory opener too";

    await(vc::openFile(key, sealedPath, to, sealed.sha));
    EXPECT_EQ(read(to), plain);
    EXPECT_EQ(QFile::permissions(to) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    // Another item's sealed file (same key, so its tag checks out) is caught by the digest.
    const QString other = dir.filePath("other.bin");
    await(vc::sealFile(key, write("p2.jpg", "another picture"), other));
    // The earlier successful open left this file, which would spoil the check that a failed one
    // leaves nothing.
    QFile::remove(to);
    EXPECT_THROW(await(vc::openFile(key, other, to, sealed.sha)), VaultDecryptException);
    EXPECT_FALSE(QFile::exists(to) || QFile::exists(to + ".part"));
    await(vc::openFile(key, other, to));  // a record without a digest opens unchecked
    EXPECT_EQ(read(to), "another picture");

    // A changed byte in the last chunk: nothing is left behind.
    QByteArray damaged = read(sealedPath);
    // The tag is the last 16 bytes, so this hits the fourth ciphertext byte from the end. No
    // digest is passed below, which leaves the tag as the only thing to catch it.
    damaged[damaged.size() - 20] = char(damaged[damaged.size() - 20] ^ 0x40);
    const QString bad = write("bad.bin", damaged), target = dir.filePath("never.jpg");
    EXPECT_THROW(await(vc::openFile(key, bad, target)), VaultDecryptException);
    EXPECT_FALSE(QFile::exists(target) || QFile::exists(target + ".part"));
    EXPECT_THROW(await(vc::openFile(key, write("short.bin", QByteArray(27, 'x')), target)), VaultDecryptException);
}

}  // namespace
}  // namespace fenk
