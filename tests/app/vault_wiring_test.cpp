// The vault as start-up wires it: the Me tab's vault row opens the vault page
// (not the placeholder), and what an earlier run left decrypted is wiped.
#include "app/vault_wiring.h"
#include "ui/settings/settings_pages.h"
#include "ui/vault/vault_page.h"
#include "ui/vault/vault_temp.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace fenk {

TEST(VaultWiring, TheMeTabRowOpensTheVaultAndLeftoversAreWiped) {
    const ui::settings::SettingsPages saved = ui::settings::SettingsPages::I();
    const QString folder = ui::vault::ensureVaultTempDir();
    ASSERT_FALSE(folder.isEmpty());
    {
        QFile leftover(QDir(folder).filePath("123.jpg"));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("decrypted");
    }
    app::wireVault();
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(folder); }));
    auto& pages = ui::settings::SettingsPages::I();
    ASSERT_TRUE(pages.vault);
    std::unique_ptr<QWidget> page(pages.vault());
    EXPECT_TRUE(qobject_cast<ui::vault::VaultPage*>(page.get()));
    page.reset();
    ui::settings::SettingsPages::I() = saved;
}

}  // namespace fenk
