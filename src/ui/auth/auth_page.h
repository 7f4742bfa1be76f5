#pragma once
// The sign-in screen: password, code or QR sign-in, the second step the
// account interface may ask for (a code or the two-step password), and the
// ways to registration and password reset. Every successful sign-in ends in
// Im::signIn; the root view then shows the home window.
//
//   navigator->push(new AuthPage(Im::I().takeSignOutReason(), false, {}));
#include <qcoro/qcorotask.h>

#include <optional>

#include "api/auth_api.h"
#include "ui/auth/auth_scaffold.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fenk::ui::auth {

class AuthHeader;
class CodeField;
class PasswordField;
class PrimaryButton;
class QrLogin;

class AuthPage : public AuthScaffold {
    Q_OBJECT
public:
    enum class Mode { code, password, qr };

    // notice: the reason of the last sign-out (shown in an error box);
    // addAccount: opened beside a signed-in account (titles, a cancel button);
    // account: the initial account text.
    AuthPage(std::optional<QString> notice = std::nullopt, bool addAccount = false,
             const QString& account = QString(), QWidget* parent = nullptr);

    Mode mode() const;  // the effective mode
    bool busy() const { return busy_; }
    const std::optional<api::LoginStep>& loginStep() const { return step_; }

    void submit();
    QCoro::Task<QString> sendCode();
    QCoro::Task<> qrDone(api::AuthResult result, QString account);

private:
    QCoro::Task<> run(api::LoginArgs args);
    void pick(Mode mode);
    void enterStep(const api::LoginStep& step);
    void leaveStep();
    void refresh();
    void setBusy(bool busy);
    bool codeOffered() const;
    CodeField* codeField();
    QPushButton* modeButton(Mode mode);  // useCode_ or usePassword_, made on first use
    static void showPart(QWidget* part, bool shown);

    bool addAccount_;
    bool busy_ = false;
    std::optional<Mode> picked_;
    std::optional<api::LoginStep> step_;

    AuthHeader* header_;
    QWidget* form_;
    QLineEdit* account_;
    CodeField* code_ = nullptr;
    PasswordField* password_;
    QPushButton* forgot_;
    PrimaryButton* login_;
    QWidget* qrHost_;
    QrLogin* qr_ = nullptr;
    QWidget* stepBox_;
    QWidget* stepView_ = nullptr;
    QLineEdit* second_ = nullptr;
    PrimaryButton* stepLogin_ = nullptr;
    QPushButton* useCode_ = nullptr;
    QPushButton* usePassword_ = nullptr;
    QPushButton* useQr_;
    QPushButton* register_;
    QPushButton* cancel_ = nullptr;
    QHBoxLayout* modes_;
};

// A text button of the sign-in pages: accent text, or soft text when plain.
QPushButton* linkButton(const QString& name, const QString& label, bool plain = false);

}  // namespace fenk::ui::auth
