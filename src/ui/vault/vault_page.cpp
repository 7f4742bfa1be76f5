/*
 * Puts a VaultView, which holds the vault's state and does its work, into a titled page body and
 * gives it the stretch.
 */
#include "ui/vault/vault_page.h"

#include "services/i18n.h"

#include <QVBoxLayout>

namespace fenk::ui::vault {

VaultPage::VaultPage(VaultEnv env, int iterations, QWidget* parent)
    : Page(i18n::t("notes.tabVault"), QStringLiteral("bg"), parent),
      view_(new VaultView(std::move(env), iterations)) {
    setObjectName(QStringLiteral("vaultPage"));
    bodyLayout()->addWidget(view_, 1);
}

}  // namespace fenk::ui::vault

#include "moc_vault_page.cpp"
