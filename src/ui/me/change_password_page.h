#pragma once
// Changes the account password on the back end. The back end then signs
// every device out, so this device signs itself out 1.5 s after success with
// "password changed" as the reason on the sign-in page.
#include <qcoro/qcorotask.h>

#include "ui/auth/auth_scaffold.h"

class QLineEdit;

namespace fenk::ui::auth {
class PrimaryButton;
}

namespace fenk::ui::me {

class ChangePasswordPage : public auth::AuthScaffold {
    Q_OBJECT
public:
    static constexpr qint64 kSignOutAfterMs = 1500;
    static constexpr int kMinLength = 6;

    explicit ChangePasswordPage(QWidget* parent = nullptr);
    bool busy() const { return busy_; }
    void save();

private:
    QCoro::Task<> change(QString current, QString next);

    QLineEdit* current_;
    QLineEdit* new_;
    QLineEdit* again_;
    auth::PrimaryButton* save_;
    bool busy_ = false;
};

}  // namespace fenk::ui::me
