/*
 * Checks three password fields, sends the change and then signs this device out. save() validates
 * on the spot and launches change(), the coroutine that talks to the back end. The two share
 * busy_, which is set when the request starts, cleared on failure and left set after success, so
 * that no second change can start before the sign-out.
 */
#include "ui/me/change_password_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "api/auth_api.h"
#include "engine/clock.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/primary_button.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

namespace fenk::ui::me {

using i18n::t;

ChangePasswordPage::ChangePasswordPage(QWidget* parent)
    : AuthScaffold(t("changePassword.title"), parent) {
    setObjectName("changePasswordPage");
    QVBoxLayout* col = column();
    col->setSpacing(auth::gap::kField);
    current_ = new auth::PasswordField("current", t("changePassword.current"), false);
    new_ = new auth::PasswordField("new", t("changePassword.new"), false);
    again_ = new auth::PasswordField("again", t("changePassword.again"), false);
    for (QLineEdit* f : {current_, new_, again_}) col->addWidget(f);
    auto* foot = new QLabel(t("changePassword.foot"));
    foot->setObjectName("footnote");
    foot->setWordWrap(true);
    foot->setProperty("role", "muted");
    col->addWidget(foot);
    save_ = new auth::PrimaryButton(t("common.done"));
    save_->setObjectName("save");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    col->addWidget(save_);
    col->addStretch(1);
}

// The first check that fails picks the toast. With the current password filled in, a new one of 5
// characters and a different repeat, the toast is passwordShort (kMinLength is 6) and the mismatch
// goes unmentioned.
void ChangePasswordPage::save() {
    if (busy_) return;
    const QString current = current_->text(), next = new_->text();
    const char* refusal = nullptr;
    if (current.isEmpty())
        refusal = "changePassword.enterCurrent";
    else if (next.size() < kMinLength)
        refusal = "forgot.passwordShort";
    else if (next != again_->text())
        refusal = "changePassword.mismatch";
    else if (next == current)
        refusal = "changePassword.same";
    if (refusal) {
        common::toast(this, t(refusal));
        return;
    }
    launch(this, change(current, next));
}

QCoro::Task<> ChangePasswordPage::change(QString current, QString next) {
    busy_ = true;
    save_->setBusy(true);
    Im& im = auth::im();
    // Has to come before the request, since the back end's sign-out notice may arrive ahead of the
    // reply.
    im.expectSignOut(t("changePassword.done"));
    Alive alive(this);
    try {
        QCoro::Task<Json> changing =
            im.biz().changePassword(api::md5Hex(current), api::md5Hex(next));
        co_await std::move(changing);
    } catch (...) {
        // Withdrawn before the alive check: the session can outlive the page and would otherwise
        // keep this reason for a later, unrelated sign-out.
        im.expectSignOut(std::nullopt);
        if (!alive) co_return;
        busy_ = false;
        save_->setBusy(false);
        common::toast(this, common::errText(std::current_exception()));
        co_return;
    }
    // Every device is signed out by the back end; unless its notice got here
    // first, this device leaves on its own with the expected reason.
    QPointer<Im> session(&im);
    // The callback holds a guarded session pointer and nothing of the page, so closing the page
    // does not stop the sign-out, and a destroyed session is skipped.
    Clock::I().singleShot(kSignOutAfterMs, &im, [session] {
        if (session) im_async::spawn(session->finishSignOut());
    });
}

}  // namespace fenk::ui::me

#include "moc_change_password_page.cpp"
