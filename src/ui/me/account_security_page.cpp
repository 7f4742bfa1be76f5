/*
 * Shows the login identity and the app lock state as row values and opens the page behind a
 * clicked row. The constructor fills the rows from what is known at once, then launches load,
 * which fetches the identity and redraws. identity_ is the shared state: load writes it,
 * showIdentity and edit read it. Coroutines that wait on the server or on a pushed page check that
 * this page still exists before they touch its members.
 */
#include "ui/me/account_security_page.h"

#include <QVBoxLayout>

#include "im/applock/app_lock.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/auth_env.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/me/app_lock_page.h"
#include "ui/me/change_password_page.h"
#include "ui/me/contact_edit_page.h"
#include "ui/me/devices_page.h"
#include "ui/me/me_row.h"
#include "ui/me/two_step_page.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::me {

using i18n::t;

namespace {

// Area code "+44" with number "7700900" gives "+44 7700900". Without a number the result is empty
// even if an area code is present, so the row reads as unbound.
QString phoneText(const MyIdentity& identity) {
    return identity.phoneNumber.isEmpty() ? QString()
                                          : identity.areaCode + " " + identity.phoneNumber;
}

}  // namespace

AccountSecurityPage::AccountSecurityPage(QWidget* parent) : MePage(t("me.account"), parent) {
    setObjectName("accountSecurityPage");
    QVBoxLayout* col = column();
    col->addWidget(new SectionHeader(t("me.loginMethods")));
    email_ = new MeRow("acct-email", MeGlyph::Mail, t("myProfile.email"));
    connect(email_, &QAbstractButton::clicked, this, [this] { launch(this, edit(true)); });
    phone_ = new MeRow("acct-phone", MeGlyph::Phone, t("myProfile.phone"));
    connect(phone_, &QAbstractButton::clicked, this, [this] { launch(this, edit(false)); });
    col->addWidget(meGroup({email_, phone_}));

    col->addWidget(new SectionHeader(t("privacy.security")));
    auto* password = new MeRow("acct-password", MeGlyph::Key, t("settings.changePassword"));
    connect(password, &QAbstractButton::clicked, this, [this] { open(new ChangePasswordPage); });
    auto* twoStep = new MeRow("acct-twostep", MeGlyph::Shield, t("settings.twoStep"));
    connect(twoStep, &QAbstractButton::clicked, this, [this] { open(new TwoStepPage); });
    lock_ = new MeRow("app-lock", MeGlyph::Pin, t("appLock.title"));
    connect(lock_, &QAbstractButton::clicked, this, [this] {
        if (!AppLock::I()) return;
        // The page is passed as a parameter, not captured: the lambda object is gone once this
        // statement ends, while the parameter is copied into the coroutine's frame and survives
        // the wait.
        launch(this, [](AccountSecurityPage* page) -> QCoro::Task<> {
            // Opening a chat from a notice may delete this page during the wait.
            Alive alive(page);
            Navigator* nav = page->navigator();
            if (!nav) co_return;
            QCoro::Task<std::optional<bool>> closing = nav->pushFor<bool>(new AppLockPage);
            co_await std::move(closing);
            // The lock page can set or remove the password without the locked value changing, so
            // the watcher below is not enough to keep this row right.
            if (alive) page->showLockState();
        }(this));
    });
    auto* devices = new MeRow("acct-devices", MeGlyph::Devices, t("settings.devices"));
    connect(devices, &QAbstractButton::clicked, this, [this] { open(new DevicesPage); });
    col->addWidget(meGroup({password, twoStep, lock_, devices}));

    // There may be no AppLock instance. The row then shows the off state, and a click on it does
    // nothing.
    if (AppLock* lock = AppLock::I())
        lock->locked.watch(this, [this](const bool&) { showLockState(); });
    // The rows get their placeholder texts first, because load fills in the identity later or, on
    // failure, not at all.
    showIdentity();
    showLockState();
    launch(this, load());
}

void AccountSecurityPage::open(QWidget* page) {
    if (auto* nav = navigator()) nav->push(page);
}

// Covers both cases: before the first successful load identity_ is empty and both rows read as
// unbound; afterwards just the missing parts do.
void AccountSecurityPage::showIdentity() {
    const QString unbound = t("myProfile.unbound");
    const QString email = identity_ ? identity_->email : QString();
    const QString phone = identity_ ? phoneText(*identity_) : QString();
    email_->setValue(email.isEmpty() ? unbound : email);
    phone_->setValue(phone.isEmpty() ? unbound : phone);
}

void AccountSecurityPage::showLockState() {
    const bool on = AppLock::I() && AppLock::I()->isSet();
    lock_->setValue(t(on ? "appLock.stateOn" : "appLock.stateOff"));
}

// Can be run again at will, as edit does. After a failure identity_ keeps its previous value, so
// rows that were already filled stay as they are.
QCoro::Task<> AccountSecurityPage::load() {
    Alive alive(this);
    try {
        QCoro::Task<MyIdentity> asking = auth::im().biz().identity();
        MyIdentity identity = co_await std::move(asking);
        if (!alive) co_return;
        identity_ = std::move(identity);
        showIdentity();
    } catch (...) {
        // The rows keep "not bound"; nothing to report.
    }
}

QCoro::Task<> AccountSecurityPage::edit(bool isEmail) {
    // Before the identity has loaded, the edit page starts with an empty current value.
    const QString current = !identity_ ? QString() : isEmail ? identity_->email
                                                             : phoneText(*identity_);
    Navigator* nav = navigator();
    if (!nav) co_return;
    Alive alive(this);
    QCoro::Task<std::optional<MyIdentity>> editing =
        nav->pushFor<MyIdentity>(new ContactEditPage(isEmail, current));
    // The result is dropped on purpose: the identity is fetched again however the edit page was
    // closed.
    co_await std::move(editing);
    if (!alive) co_return;
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    // Runs after a failed reload too, since load swallows its errors. It uses no member of the
    // page, so no further check for its existence is needed.
    QCoro::Task<> labels = auth::im().refreshAccountLabels();
    co_await std::move(labels);
}

void openAccountSecurity(QWidget* context) {
    if (auto* nav = Navigator::rootOf(context)) nav->push(new AccountSecurityPage);
}

}  // namespace fenk::ui::me

#include "moc_account_security_page.cpp"
