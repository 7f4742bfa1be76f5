#include "app/vault_wiring.h"

#include "im/session/im.h"
#include "ui/settings/settings_pages.h"
#include "ui/vault/vault_page.h"
#include "ui/vault/vault_temp.h"

#include <QCoreApplication>
#include <QTimer>

namespace fenk::app {

namespace {

ui::vault::VaultEnv signedInVaultEnv() {
    ui::vault::VaultEnv env;
    env.biz = &Im::I().biz();
    env.upload.untilReady = [] { return Im::I().untilReady(); };
    env.upload.uploadFile = [](std::string id, std::string path, std::string name, std::string type) {
        return Im::I().client().uploadFile(id, path, name, type);
    };
    return env;
}

}  // namespace

void wireVault() {
    ui::settings::SettingsPages::I().vault = []() -> QWidget* { return new ui::vault::VaultPage(signedInVaultEnv()); };
    // What a run that ended without its exit left decrypted goes once the
    // event loop runs (on a worker), the rest when the app quits.
    QTimer::singleShot(0, qApp, [] { ui::vault::wipeVaultTempSoon(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { ui::vault::wipeVaultTemp(); });
}

}  // namespace fenk::app
