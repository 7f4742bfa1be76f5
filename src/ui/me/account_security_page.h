#pragma once
// The account and security overview: the login e-mail and phone number with
// their edit pages, the account password, two-step verification, the app
// lock and the signed-in devices.
#include <qcoro/qcorotask.h>

#include <optional>

#include "services/account.h"
#include "ui/me/me_page.h"

namespace fenk::ui::me {

class MeRow;

class AccountSecurityPage : public MePage {
    Q_OBJECT
public:
    explicit AccountSecurityPage(QWidget* parent = nullptr);
    const std::optional<MyIdentity>& identity() const { return identity_; }

    QCoro::Task<> load();
    QCoro::Task<> edit(bool isEmail);

private:
    void showIdentity();
    void showLockState();
    void open(QWidget* page);

    std::optional<MyIdentity> identity_;
    MeRow* email_;
    MeRow* phone_;
    MeRow* lock_;
};

// The one way in from elsewhere: the Me tab's account entry and, until it
// exists, the signed-in screen's "Account security" button.
void openAccountSecurity(QWidget* context);

}  // namespace fenk::ui::me
