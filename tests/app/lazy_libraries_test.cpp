// QR codes, positions and cryptography come from small libraries beside the
// program that open on their first use, so start-up maps none of them or the
// libraries behind them (see FenkProgram's first-frame test).
#include "im/kinds/live_device.h"
#include "im/vault/vault_crypto.h"
#include "ui/auth/qr_code.h"
#include "util/lazy_library.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace fenk::test {
namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

TEST(LazyLibraries, EachOpensFromBesideTheProgramAndWorks) {
    struct Case {
        const char* library;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"libfenk_qrkit.so",
         [] {
             const QImage code = ui::auth::qrImage(QStringLiteral("https://example.com/qr?t=1"), 4);
             ASSERT_FALSE(code.isNull());
             EXPECT_EQ(ui::auth::readQr(code), QStringLiteral("https://example.com/qr?t=1"));
         }},
        {"libfenk_cryptokit.so",
         [] {
             const vault::SecretBytes key = vault::SecretBytes::of(vault_crypto::randomBytes(32));
             const QByteArray sealed = vault_crypto::sealNow(key, vault_crypto::randomBytes(12), "note");
             EXPECT_EQ(vault_crypto::openNow(key, sealed), QByteArray("note"));
         }},
        // The platform's position layer; it looks for a position source only when asked.
        {"libfenk_geokit.so", [] { (void)live::geoService(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        c.use();
        EXPECT_TRUE(mapped(c.library));
    }
}

TEST(LazyLibraries, OneThatCannotBeOpenedIsAnErrorNamingIt) {
    LazyLibrary missing(QStringLiteral("fenk_no_such_kit"), QStringLiteral("the test library"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            missing.entry("fenk_no_such_entry");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot load the test library"), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace fenk::test
