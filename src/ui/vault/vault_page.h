#pragma once
// The page the Me tab's vault row opens: an app bar over the vault view.
#include "ui/kit/page.h"
#include "ui/vault/vault_view.h"

namespace fenk::ui::vault {

class VaultPage : public Page {
    Q_OBJECT
public:
    explicit VaultPage(VaultEnv env, int iterations = fenk::vault::kIterations, QWidget* parent = nullptr);
    VaultView* view() const { return view_; }

private:
    VaultView* view_;
};

}  // namespace fenk::ui::vault
