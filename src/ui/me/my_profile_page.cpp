/*
 * Shows the user's own avatar, names and login methods and runs the edits started from them.
 * rebuildRows() redraws the whole column from selfInfo, username_ and identity_, showing "not set"
 * or "not bound" for what is still missing. load() and loadIdentity() run independently, and each
 * fills its own members and redraws, so either may finish first. The edit methods begin with
 * profileNotReady() and then ask the user. A new nickname comes back through selfInfo and its
 * watcher, whereas user name and contact changes are written to members and redrawn directly.
 */
#include "ui/me/my_profile_page.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/app_config.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/me/contact_edit_page.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::me {

using i18n::t;
using settings::SettingsIcon;

namespace {

QString profilePhoneText(const std::optional<MyIdentity>& identity) {
    // A missing number gives a null string even if an area code is known, so the row shows "not
    // bound". Otherwise "+44" and "123" become "+44 123".
    if (!identity || identity->phoneNumber.isEmpty()) return {};
    return identity->areaCode + " " + identity->phoneNumber;
}

QString profileSelfNickname(Im& im) {
    const auto& self = im.selfInfo.get();
    return self ? QString::fromStdString(self->nickname()) : QString();
}

}  // namespace

QString withoutOneAt(const QString& text) {
    // Removes a single leading sign: "@bob" becomes "bob", but "@@bob" becomes "@bob".
    return text.startsWith('@') ? text.mid(1) : text;
}

QString usernameLimitedText(const QDateTime& next, const QString& every) {
    // The hour stays as it is and the minute is padded to two digits, so five past nine reads
    // "9:05".
    return t("app.settingsTab.usernameLimited",
             {{"every", every},
              {"month", QString::number(next.date().month())},
              {"day", QString::number(next.date().day())},
              {"time", QString::number(next.time().hour()) + ":" +
                           QString::number(next.time().minute()).rightJustified(2, '0')}});
}

QString usernameHint(const QString& every) {
    return every.isEmpty() ? t("app.settingsTab.usernameHint")
                           : t("app.settingsTab.usernameHintEvery", {{"every", every}});
}

bool profileNotReady(const QWidget* context, Im& im) {
    // Returns true when the caller must stop, and has then already told the user why.
    if (im.ready.get()) return false;
    common::toast(context, t("app.settingsTab.connecting"));
    return true;
}

MyProfilePage::MyProfilePage(Im& im, QWidget* parent) : MePage(t("myProfile.title"), parent), im_(im) {
    setObjectName("myProfilePage");
    // Draws the rows at once from what Im already knows; the watcher and the two loads redraw them
    // later.
    rebuildRows();
    im_.selfInfo.watch(this, [this](const std::optional<imsdk::ImUser>&) { rebuildRows(); });
    launch(this, load());
    launch(this, loadIdentity());
}

void MyProfilePage::rebuildRows() {
    // The old rows go first, since everything below is appended. This can run while one of those
    // rows is handling a click, which clearColumn() allows for by deleting them later.
    clearColumn();
    QVBoxLayout* col = column();
    col->addSpacing(20);
    const auto& self = im_.selfInfo.get();
    const QString me = im_.session() ? im_.session()->userID : QString();
    const QString nickname = profileSelfNickname(im_);
    std::optional<QString> face;
    // Stays unset for a missing profile or an empty URL, so Avatar gets no address rather than an
    // empty one.
    if (self && !self->faceURL().empty()) face = QString::fromStdString(self->faceURL());
    auto* avatarBox = new QWidget;
    avatarBox->setFixedSize(88, 88);
    auto* avatar = new Avatar(me, nickname, face, 88, avatarBox);
    avatar->setObjectName("profile-avatar");
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the avatar in the same box, so it lies on top. It is transparent and covers
    // the full 88 by 88 area, which makes the whole picture clickable.
    auto* avatarButton = new QToolButton(avatarBox);
    avatarButton->setObjectName("profile-avatar-button");
    avatarButton->setToolTip(t("myProfile.changeAvatar"));
    avatarButton->setGeometry(0, 0, 88, 88);
    avatarButton->setStyleSheet("background: transparent; border: none;");
    avatarButton->setCursor(Qt::PointingHandCursor);
    connect(avatarButton, &QToolButton::clicked, this, [this] { launch(this, changeMyAvatar(this, im_)); });
    col->addWidget(avatarBox, 0, Qt::AlignHCenter);
    auto* setAvatar = new QPushButton(t("myProfile.setAvatar"));
    setAvatar->setObjectName("profile-set-avatar");
    setAvatar->setProperty("variant", "text");
    setAvatar->setCursor(Qt::PointingHandCursor);
    connect(setAvatar, &QPushButton::clicked, this, [this] { launch(this, changeMyAvatar(this, im_)); });
    col->addWidget(setAvatar, 0, Qt::AlignHCenter);
    col->addSpacing(8);

    auto* name = new settings::MeRow("profile-name", SettingsIcon::nameBadge, t("myProfile.nickname"),
                           {.value = nickname}, [this] { launch(this, editName()); });
    auto* user = new settings::MeRow(
        "profile-username", SettingsIcon::atSign, t("app.settingsTab.username"),
        {.sub = username_.isEmpty() ? t("app.settingsTab.usernameUnset") : "@" + username_},
        [this] { launch(this, editUsername()); });
    col->addWidget(settings::meRowGroup({name, user}));
    auto* head = new SectionHeader(t("myProfile.loginMethods"));
    head->setContentsMargins(16, 16, 16, 6);
    col->addWidget(head);
    const QString unbound = t("myProfile.unbound");
    const QString email = identity_ ? identity_->email : QString();
    const QString phone = profilePhoneText(identity_);
    auto* emailRow = new settings::MeRow("profile-email", SettingsIcon::mail, t("myProfile.email"),
                               {.value = email.isEmpty() ? unbound : email},
                               [this] { launch(this, editContact(true)); });
    auto* phoneRow = new settings::MeRow("profile-phone", SettingsIcon::phone, t("myProfile.phone"),
                               {.value = phone.isEmpty() ? unbound : phone},
                               [this] { launch(this, editContact(false)); });
    col->addWidget(settings::meRowGroup({emailRow, phoneRow}));
    col->addWidget(new settings::MeFoot(t("myProfile.loginFoot")));
}

QCoro::Task<> MyProfilePage::load() {
    Alive alive(this);
    try {
        // The user name is asked for once Im is ready, and the page may be closed during this wait
        // or the next one, so both are followed by an alive check.
        QCoro::Task<> ready = im_.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        QCoro::Task<api::UsernameInfo> asking = im_.biz().usernameInfo();
        api::UsernameInfo info = co_await std::move(asking);
        if (!alive) co_return;
        username_ = info.username;
        // Kept so that editUsername() can refuse an early change without a request.
        nextChange_ = info.nextChange;
        rebuildRows();
    } catch (...) {
        // The row keeps "not set".
    }
}

QCoro::Task<> MyProfilePage::loadIdentity() {
    Alive alive(this);
    try {
        QCoro::Task<MyIdentity> asking = im_.biz().identity();
        MyIdentity identity = co_await std::move(asking);
        if (!alive) co_return;
        // Stored before the redraw, which reads the e-mail and phone from it. editContact() uses
        // this method again to pick up its changes.
        identity_ = std::move(identity);
        rebuildRows();
    } catch (...) {
        // The rows keep "not bound".
    }
}

QCoro::Task<> MyProfilePage::editName() {
    if (profileNotReady(this, im_)) co_return;
    const QString current = profileSelfNickname(im_);
    QCoro::Task<std::optional<QString>> asking =
        common::prompt(this, t("myProfile.nickname"), 32, {.hint = {}, .initial = current});
    QCoro::Task<std::optional<QString>> guarded = guard(this, std::move(asking));
    const std::optional<QString> typed = co_await std::move(guarded);
    // Cancelling, an empty name and an unchanged name all end here without a request.
    if (!typed || typed->isEmpty() || *typed == current) co_return;
    Im& im = im_;  // the service: the page may be gone after the waits
    try {
        QCoro::Task<> setting = im.client().userManager().setSelfInfo({{"nickname", typed->toStdString()}});
        co_await std::move(setting);
        // The profile is read back instead of being patched locally, so selfInfo holds what the
        // service stored. Setting it also triggers the watchers, which redraw this page and the Me
        // tab's header.
        QCoro::Task<imsdk::ImUser> reading = im.client().userManager().getSelfUserInfo();
        imsdk::ImUser self = co_await std::move(reading);
        im.selfInfo.set(std::move(self));
    } catch (const std::exception& e) {
        if (isOpen(this))
            common::toast(this, t("app.settingsTab.editFailed", {{"err", common::errText(e)}}));
    }
}

QCoro::Task<> MyProfilePage::editUsername() {
    if (profileNotReady(this, im_)) co_return;
    const QString every = api::AppConfig::I().c().usernameEvery();
    // Compares with the local clock and stops before the prompt, so nobody types a name that
    // cannot be saved yet. An unset nextChange_ means no known limit.
    if (nextChange_ && *nextChange_ > QDateTime::currentDateTime()) {
        common::toast(this, usernameLimitedText(*nextChange_, every));
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = common::prompt(
        this, t("app.settingsTab.username"), 20, {.hint = usernameHint(every), .initial = username_});
    QCoro::Task<std::optional<QString>> guarded = guard(this, std::move(asking));
    const std::optional<QString> typed = co_await std::move(guarded);
    // Unlike in editName(), only cancelling stops here; an empty entry is sent on, and an empty
    // stored name is reported as deleted below.
    if (!typed) co_return;
    Alive alive(this);
    try {
        QCoro::Task<QString> sending = im_.biz().setUsername(withoutOneAt(*typed));
        // The reply is the name as stored, and from here on it is used instead of what was typed.
        const QString stored = co_await std::move(sending);
        if (!alive) co_return;
        // An unchanged name starts no new waiting time and needs no redraw.
        if (stored != username_) {
            username_ = stored;
            const int days = api::AppConfig::I().c().usernameDays;
            // Works out the next allowed change locally, without asking again: with 30 days
            // configured, a change now blocks the next one for 30 days. With 0 there is no limit,
            // so an older date is dropped.
            if (days >= 1)
                nextChange_ = QDateTime::currentDateTime().addDays(days);
            else
                nextChange_.reset();
            rebuildRows();
        }
        common::toast(this, t("app.settingsTab.usernameSet",
                              {{"name", stored.isEmpty() ? t("app.settingsTab.usernameDeleted") : stored}}));
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

QCoro::Task<> MyProfilePage::editContact(bool isEmail) {
    if (profileNotReady(this, im_)) co_return;
    // The contact shown now, handed to the edit page; it is a null string if nothing is bound or
    // the identity has not loaded.
    const QString current = isEmail ? (identity_ ? identity_->email : QString())
                                    : profilePhoneText(identity_);
    Navigator* nav = navigator();
    // Leaves before the edit page is created, as there would be nothing to show or own it.
    if (!nav) co_return;
    Alive alive(this);
    QCoro::Task<std::optional<MyIdentity>> editing =
        nav->pushFor<MyIdentity>(new ContactEditPage(isEmail, current));
    // The returned identity is not used; the data is loaded afresh however the page was closed.
    co_await std::move(editing);
    if (!alive) co_return;
    Im& im = im_;  // the service: the page may be gone after the reload
    QCoro::Task<> reloading = loadIdentity();
    co_await std::move(reloading);
    // Comes after the reload and runs even if that failed, because loadIdentity() swallows its
    // errors.
    QCoro::Task<> labels = im.refreshAccountLabels();
    co_await std::move(labels);
}

}  // namespace fenk::ui::me

#include "moc_my_profile_page.cpp"
