// Registration's checks, its request and the registration code.
#include <QLineEdit>

#include "api/app_config.h"
#include "api/errors.h"
#include "im/session/im.h"
#include "services/account.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/primary_button.h"
#include "ui/auth/register_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/common.h"

namespace fenk::ui::auth {

using i18n::t;

// Checks the form from the identifier down to the invitation and reports the first failure alone;
// the request starts only when the chain finds none.
void RegisterPage::submit() {
    if (busy_) return;
    const api::PublicConfig& c = api::AppConfig::I().c();
    const QString m = method();
    // Only the field of the method in force counts, since the hidden ones may still hold text from
    // an earlier choice.
    const QString id = (m == "email"   ? email_->text()
                        : m == "phone" ? phone_->number()->text()
                                       : username_->text())
                           .trimmed();
    const char* failure = nullptr;
    if (id.isEmpty())
        failure = m == "email"   ? "register.needEmail"
                  : m == "phone" ? "register.needPhone"
                                 : "register.needUsername";
    else if (m == "username" && !account::validUsername(id))
        failure = "register.usernameRule";
    else if (needsCode(c, m) && (!code_ || code_->text().trimmed().isEmpty()))
        failure = "register.needCode";
    else if (nickname_->text().trimmed().isEmpty() || password_->text().size() < 6)
        failure = "register.needNickPwd";
    else if (c.inviteRequired && invite_->text().trimmed().isEmpty())
        failure = "register.needInvite";
    // failure holds a translation key, not a text, and is turned into words here.
    if (failure) {
        common::toast(this, t(failure));
        return;
    }
    launch(this, registerAccount(m));
}

// m is taken by value because the coroutine still needs it after a suspension, when a caller's
// string could be gone.
QCoro::Task<> RegisterPage::registerAccount(QString m) {
    busy_ = true;
    submit_->setBusy(true);
    Alive alive(this);
    const QString phone = phone_->number()->text();
    // Everything the request and the label need is copied out of the widgets now, because they may
    // not exist after the co_await.
    const api::RegisterArgs args{.method = m,
                                 .email = email_->text(),
                                 .areaCode = areaCode_,
                                 .phoneNumber = phone,
                                 .username = username_->text(),
                                 .verifyCode = code_ ? code_->text() : QString(),
                                 .invitationCode = invite_->text(),
                                 .nickname = nickname_->text(),
                                 .password = password_->text()};
    QString failure;
    try {
        auto registering = im().auth().registerAccount(args);
        const api::AuthResult result = co_await std::move(registering);
        // The label passed to signIn() depends on the method: a lower-cased e-mail, area code and
        // number such as "+86 123", or the user name.
        const QString label = m == "email"   ? args.email.trimmed().toLower()
                              : m == "phone" ? args.areaCode + ' ' + phone.trimmed()
                                             : args.username.trimmed();
        // Going back to the first page may destroy this one, so from here to the next alive test
        // only locals and im() are used.
        if (alive)
            if (auto* nav = Navigator::of(this)) nav->popToFirst();
        auto signing = im().signIn(result, label);
        co_await std::move(signing);
    } catch (const api::ApiException& e) {
        // The handlers cover signIn() as well as the registration, as both are awaited in the same
        // block.
        failure = t("register.failed", {{"err", e.text()}});
    } catch (...) {
        failure = t("common.networkError");
    }
    // The toast, busy_ and submit_ all need a living page, so this test comes before them.
    if (!alive) co_return;
    if (!failure.isEmpty()) common::toast(this, failure);
    busy_ = false;
    submit_->setBusy(false);
}

// Missing input is thrown as a StateError holding a translation key; as this is a coroutine, the
// exception reaches whoever awaits the task.
QCoro::Task<QString> RegisterPage::sendCode() {
    const QString m = method();
    Json body;
    if (m == "email") {
        const QString email = email_->text().trimmed().toLower();
        if (email.isEmpty()) throw StateError("register.needEmail");
        body = {{"purpose", "register"}, {"email", sstr(email)}};
    } else {
        // needsCode() is false for user names, which hides the code field, so the field leads here
        // for phone numbers only.
        const QString number = account::cleanPhone(phone_->number()->text());
        if (phone_->number()->text().trimmed().isEmpty()) throw StateError("register.needPhone");
        body = {{"purpose", "register"}, {"areaCode", sstr(areaCode_)}, {"phoneNumber", sstr(number)}};
    }
    auto sending = im().auth().sendCode(body);
    co_return co_await std::move(sending);
}

}  // namespace fenk::ui::auth
