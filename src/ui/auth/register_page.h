#pragma once
// Registration: the ways the server configuration allows (e-mail, phone,
// user name), a code when the server asks for one, an invitation code, and
// on success the new account signed in from the navigator's first page.
#include <qcoro/qcorotask.h>

#include "api/public_config.h"
#include "ui/auth/auth_scaffold.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fenk::ui::auth {

class AuthHeader;
class CodeField;
class PasswordField;
class PhoneField;
class PrimaryButton;

class RegisterPage : public AuthScaffold {
    Q_OBJECT
public:
    explicit RegisterPage(QWidget* parent = nullptr);

    // The method in force: the picked one while the server offers it, else
    // the first offered one (the picked one when none is offered).
    static QString methodFor(const api::PublicConfig& c, const QString& picked);
    static bool needsCode(const api::PublicConfig& c, const QString& method);
    QString method() const;
    bool busy() const { return busy_; }

    void submit();
    QCoro::Task<QString> sendCode();

private:
    QCoro::Task<> registerAccount(QString method);
    void pick(const QString& method);
    void refresh();
    void renewCodeField();

    QString picked_ = QStringLiteral("email");
    QString areaCode_ = QStringLiteral("+86");
    QString shownMethod_;
    QStringList segmentNames_;
    bool busy_ = false;

    QLabel* closed_;
    QWidget* form_;
    QWidget* segments_;
    QButtonGroup* segmentGroup_;
    QLabel* explain_;
    QLineEdit* email_;
    PhoneField* phone_;
    QWidget* usernameRow_;
    QLineEdit* username_;
    QWidget* codeHost_;
    CodeField* code_ = nullptr;
    QLineEdit* nickname_;
    PasswordField* password_;
    QLineEdit* invite_;
    PrimaryButton* submit_;
};

}  // namespace fenk::ui::auth
