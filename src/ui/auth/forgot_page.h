#pragma once
// Password reset with a code sent to the account's e-mail or phone. Only
// where the server offers self-service reset; a reset does not sign in.
#include <qcoro/qcorotask.h>

#include "ui/auth/auth_scaffold.h"

class QLineEdit;

namespace fenk::ui::auth {

class AuthHeader;
class CodeField;
class PasswordField;
class PrimaryButton;

class ForgotPage : public AuthScaffold {
    Q_OBJECT
public:
    explicit ForgotPage(const QString& account = QString(), QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    void submit();
    QCoro::Task<QString> sendCode();

private:
    QCoro::Task<> reset();
    void refresh();

    bool busy_ = false;
    AuthHeader* header_;
    QWidget* form_;
    QLineEdit* account_;
    CodeField* code_;
    PasswordField* password_;
    PrimaryButton* submit_;
};

}  // namespace fenk::ui::auth
