#pragma once
// The saved accounts of this device (at most five): every one but the account
// in use, each switched to with Im::switchAccount, and a row that adds
// another account while fewer than five are saved.
#include <qcoro/qcorotask.h>

#include "services/session_store.h"
#include "ui/kit/page.h"

class QVBoxLayout;

namespace fenk::ui::auth {

class AccountsPage : public Page {
    Q_OBJECT
public:
    explicit AccountsPage(QWidget* parent = nullptr);

    // Closes every page above the first, then switches; a saved account that
    // can no longer sign in opens the sign-in screen filled with its label.
    static QCoro::Task<> switchTo(QWidget* context, Session account);

private:
    void rebuild(const QList<Session>& saved);

    QVBoxLayout* list_;
};

}  // namespace fenk::ui::auth
