/*
 * Shows the reset form only while the server's configuration allows it, and follows later changes
 * through refresh(). The code field's button calls sendCode() to request a code; submit() then
 * checks the fields and launches reset(), which sends account, new password and code together.
 * busy_ spans that request and keeps a second one from starting. Success leaves the page, while a
 * failure keeps it open with the fields as typed.
 */
#include "ui/auth/forgot_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "api/errors.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/auth_header.h"
#include "ui/auth/auth_page.h"
#include "ui/auth/primary_button.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/common.h"

namespace fenk::ui::auth {

using i18n::t;

ForgotPage::ForgotPage(const QString& account, QWidget* parent)
    : AuthScaffold(t("forgot.title"), parent) {
    setObjectName("forgotPage");
    QVBoxLayout* col = column();
    header_ = new AuthHeader(t("forgot.title"), t("forgot.sub"), false);
    col->addWidget(header_);

    form_ = new QWidget;
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(gap::kField);
    account_ = textField("account", t("forgot.accountPlaceholder"));
    // The caller's text is only a starting value; sendCode() and submit() read the field again.
    account_->setText(account.trimmed());
    account_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                  Qt::ImhNoPredictiveText);
    form->addWidget(account_);
    code_ = new CodeField("code", [this] { return sendCode(); }, false);
    form->addWidget(code_);
    password_ = new PasswordField("password", t("forgot.passwordPlaceholder"), true);
    form->addWidget(password_);
    form->addSpacing(4);
    submit_ = new PrimaryButton(t("forgot.reset"));
    submit_->setObjectName("submit");
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    form->addWidget(submit_);
    auto* note = new QLabel(t("forgot.twoStepNote"));
    note->setObjectName("twoStepNote");
    note->setProperty("role", "muted");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    form->addWidget(note);
    col->addWidget(form_);

    auto* back = linkButton("backToLogin", t("forgot.backToLogin"), true);
    connect(back, &QPushButton::clicked, this, [this] {
        // The page is popped only while it is on top, so a click cannot close another page.
        if (auto* nav = Navigator::of(this); nav && nav->top() == this) nav->pop();
    });
    col->addWidget(back, 0, Qt::AlignHCenter);

    api::AppConfig::I().config().watch(this, [this](const api::PublicConfig&) { refresh(); });
    refresh();
}

// Without self-service reset the whole form disappears and the subtitle says so. The back link
// sits outside form_ and therefore stays usable.
void ForgotPage::refresh() {
    const bool open = api::AppConfig::I().c().passwordReset;
    form_->setVisible(open);
    header_->setTexts(t("forgot.title"), t(open ? "forgot.sub" : "forgot.unavailable"));
}

void ForgotPage::submit() {
    if (busy_) return;
    if (account_->text().trimmed().isEmpty() || code_->text().trimmed().isEmpty()) {
        common::toast(this, t("forgot.needAccountCode"));
        return;
    }
    // The length is that of the untrimmed text in UTF-16 units: "abcde" is refused, "abcde " with
    // its trailing space passes.
    if (password_->text().size() < 6) {
        common::toast(this, t("forgot.passwordShort"));
        return;
    }
    launch(this, reset());
}

QCoro::Task<> ForgotPage::reset() {
    // Set before the first suspension, so a second submit() during the request returns at its
    // first line.
    busy_ = true;
    submit_->setBusy(true);
    Alive alive(this);
    QString failure;
    bool done = false;
    try {
        auto resetting =
            im().auth().resetPassword(account_->text(), password_->text(), code_->text());
        co_await std::move(resetting);
        // Reached only if the await did not throw; it tells success apart even from a failure
        // whose text is empty.
        done = true;
    } catch (const api::ApiException& e) {
        failure = common::errText(e);
    } catch (...) {
        // Anything other than an answer from the interface is reported as a network error.
        failure = t("common.networkError");
    }
    // If the page was closed while waiting, its members are gone, so nothing below may run.
    if (!alive) co_return;
    busy_ = false;
    submit_->setBusy(false);
    if (!done) {
        common::toast(this, failure);
        co_return;
    }
    common::toast(this, t("forgot.resetDone"));
    // The user may have moved on during the request; then the page stays where it is in the stack.
    if (auto* nav = Navigator::of(this); nav && nav->top() == this) nav->pop();
}

// An empty account throws before anything is sent. The error carries a translation key, which the
// code button turns into its toast. The purpose "reset" sets this request apart from the sign-in
// page's "login".
QCoro::Task<QString> ForgotPage::sendCode() {
    const QString account = account_->text().trimmed();
    if (account.isEmpty()) throw StateError("forgot.needAccount");
    auto sending = im().auth().sendCode({{"purpose", "reset"}, {"identifier", sstr(account)}});
    co_return co_await std::move(sending);
}

}  // namespace fenk::ui::auth

#include "moc_forgot_page.cpp"
