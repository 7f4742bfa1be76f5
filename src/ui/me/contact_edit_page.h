#pragma once
// Binds or changes the login e-mail or phone number, proven with the account
// password and, when the server configuration asks for it, a code sent to
// the new address. Closes with the new identity after a change.
#include <qcoro/qcorotask.h>

#include "ui/auth/auth_scaffold.h"
#include "util/json.h"

class QLabel;
class QLineEdit;

namespace fenk::ui::auth {
class CodeField;
class PhoneField;
class PrimaryButton;
}  // namespace fenk::ui::auth

namespace fenk::ui::me {

class ContactEditPage : public auth::AuthScaffold {
    Q_OBJECT
public:
    ContactEditPage(bool isEmail, QString currentValue, QWidget* parent = nullptr);

    // The request body of the code request and the change.
    Json body() const;
    bool needCode() const;
    bool busy() const { return busy_; }
    void save();
    QCoro::Task<QString> sendCode();

private:
    QString k(const char* suffix) const;
    QLineEdit* valueField() const;
    QCoro::Task<> change();
    void refresh();

    bool isEmail_;
    QString current_;
    QString areaCode_ = QStringLiteral("+86");
    QLineEdit* email_ = nullptr;
    auth::PhoneField* phone_ = nullptr;
    QLineEdit* password_;
    QWidget* codeHost_;
    auth::CodeField* code_;
    auth::PrimaryButton* save_;
    bool busy_ = false;
};

}  // namespace fenk::ui::me
