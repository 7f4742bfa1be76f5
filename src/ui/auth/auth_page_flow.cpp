// The sign-in screen's requests: checking the fields, one sign-in request
// and its outcome (the second step, the refusals), the sign-in code and the
// end of a QR sign-in.
#include <QLineEdit>

#include "api/errors.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/auth_page.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

namespace fenk::ui::auth {

using i18n::t;

namespace {
constexpr qint64 kStepExpired = 20103;
constexpr qint64 kServerText = 20104;
}  // namespace

void AuthPage::submit() {
    if (busy_) return;
    if (step_) {
        const QString typed = second_ ? second_->text() : QString();
        if (typed.trimmed().isEmpty()) {
            common::toast(this, t(step_->byCode ? "login.enterCode" : "login.enterPassword"));
            return;
        }
        api::LoginArgs args;
        args.ticket = step_->ticket;
        (step_->byCode ? args.verifyCode : args.password) = typed;
        launch(this, run(args));
        return;
    }
    const QString account = account_->text();
    if (mode() == Mode::code) {
        const QString code = codeField()->text();
        if (account.trimmed().isEmpty() || code.trimmed().isEmpty()) {
            common::toast(this, t("login.needCode"));
            return;
        }
        api::LoginArgs args;
        args.identifier = account;
        args.verifyCode = code;
        launch(this, run(args));
        return;
    }
    // The password is taken exactly as typed: its digest is what the server knows.
    if (account.trimmed().isEmpty() || password_->text().isEmpty()) {
        common::toast(this, t("login.needBoth"));
        return;
    }
    api::LoginArgs args;
    args.identifier = account;
    args.password = password_->text();
    launch(this, run(args));
}

QCoro::Task<> AuthPage::run(api::LoginArgs args) {
    setBusy(true);
    Alive alive(this);
    const QString account = account_->text();
    std::optional<api::LoginStep> nextStep;
    bool dropStep = false;
    QString failure;
    try {
        auto login = im().auth().loginWith(args);
        const api::AuthResult result = co_await std::move(login);
        auto signing = im().signIn(result, account);
        co_await std::move(signing);
    } catch (const api::ApiException& e) {
        nextStep = api::loginStepOf(e);
        if (!nextStep) {
            dropStep = e.code == kStepExpired;
            failure = e.code == kServerText && !e.errMsg.isEmpty()
                          ? i18n::tServer(e.errMsg)
                          : t("login.loginFailed", {{"msg", common::errText(e)}});
        }
    } catch (...) {
        failure = t("common.networkError");
    }
    if (!alive) co_return;
    if (nextStep) {
        enterStep(*nextStep);
    } else if (dropStep) {
        leaveStep();
    }
    if (!failure.isEmpty()) common::toast(this, failure);
    setBusy(false);
}

QCoro::Task<QString> AuthPage::sendCode() {
    const QString account = account_->text().trimmed();
    if (account.isEmpty()) throw StateError("forgot.needAccount");
    auto sending = im().auth().sendCode({{"purpose", "login"}, {"identifier", sstr(account)}});
    co_return co_await std::move(sending);
}

// The chat token the server released is kept: the account's user look-ups
// need it, and an empty one would fail each of them.
QCoro::Task<> AuthPage::qrDone(api::AuthResult result, QString account) {
    Alive alive(this);
    QString failure;
    try {
        auto signing = im().signIn(result, account);
        co_await std::move(signing);
    } catch (...) {
        failure = t("login.loginFailed", {{"msg", common::errText(std::current_exception())}});
    }
    if (alive && !failure.isEmpty()) common::toast(this, failure);
}

}  // namespace fenk::ui::auth
