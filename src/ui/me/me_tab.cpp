/*
 * Lays out the Me tab as a header above a list in one scroll area and keeps both current.
 * refreshHeader() gathers the session, selfInfo, uid_ and identity_ into one data object, so it
 * can run with whatever has loaded so far. rebuild() empties the list and calls buildList() again
 * when accounts, invitations, home services or the language change. The constructor draws both
 * parts, registers the watchers and then launches start(), from which loadUid() and loadIdentity()
 * fill their members and refresh the header.
 */
#include "ui/me/me_tab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "desktop/updater.h"
#include "engine/app_lifecycle.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/home/home_services.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_header.h"
#include "ui/me/my_profile_page.h"
#include "ui/me/my_qr_page.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/small_views.h"
#include "util/json_safe.h"

namespace fenk::ui::me {

using i18n::t;
using settings::SettingsIcon;

QString meEntryKey(MeEntry entry) {
    // There is no default case, so a compiler that warns about switches can point out a new entry
    // without a key.
    switch (entry) {
    case MeEntry::switchAccount: return "me-switch-account";
    case MeEntry::posts: return "me-tile-posts";
    case MeEntry::collection: return "me-tile-collection";
    case MeEntry::notebook: return "me-tile-notebook";
    case MeEntry::vault: return "me-tile-vault";
    case MeEntry::us: return "me-us";
    case MeEntry::privacy: return "me-privacy";
    case MeEntry::account: return "me-account";
    case MeEntry::notify: return "me-notify";
    case MeEntry::lang: return "me-lang";
    case MeEntry::chat: return "me-chat";
    case MeEntry::tabBar: return "me-tab-bar";
    case MeEntry::service: return "me-service";
    case MeEntry::about: return "me-about";
    case MeEntry::logout: return "me-logout";
    }
    return {};
}

QString meSwitchAccountSub(int savedAccounts) {
    return savedAccounts <= 1 ? t("me.switchAccountAdd")
                              : t("me.switchAccountSub", {{"n", savedAccounts}});
}

QString meInviteBadge(int pending) {
    // For example, 0 gives a null string and so no badge, 99 gives "99" and 100 gives "99+".
    if (pending < 1) return {};
    return pending > 99 ? QStringLiteral("99+") : QString::number(pending);
}

std::optional<Session> meNextAccount(const QList<Session>& saved, const QString& currentUserID) {
    // The saved order decides. With the current user first, then B without a token and C with one,
    // the result is C; if nobody qualifies it is empty.
    for (const Session& s : saved)
        if (s.userID != currentUserID && s.hasToken()) return s;
    return std::nullopt;
}

MeTab::MeTab(Im& im, QWidget* parent) : QWidget(parent), im_(im) {
    setObjectName("meTab");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("meTabScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    header_ = new MeHeader({.profile = [this] { launch(this, openProfile()); },
                            .avatar = [this] { launch(this, changeMyAvatar(this)); },
                            .qr = [this] { launch(this, pushAndRebuild(new MyQrPage(im_))); }});
    col->addWidget(header_);
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    col->addWidget(list_);
    col->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Nothing has loaded yet: version_ is empty, uid_ is 0 and identity_ is unset. The parts are
    // drawn with these and redrawn as values arrive.
    refreshHeader();
    buildList();
    if (SessionStore* store = im_.store())
        store->accounts().watch(this, [this](const QList<Session>&) { rebuild(); });
    im_.selfInfo.watch(this, [this](const std::optional<imsdk::ImUser>&) { refreshHeader(); });
    im_.groupInvites.watch(this, [this](const int&) { rebuild(); });
    HomeServices::I().changed.watch(this, [this](const int&) { rebuild(); });
    i18n::langChanged().watch(this, [this](const int&) {
        refreshHeader();
        rebuild();
    });
    connect(&im_, &Im::newMessages, this, [this](const imsdk::ImMessage& m) {
        // The notice account tells about new group invitations this way.
        if (m.sendID() != "fenknotice") return;
        // The text is searched for the invitation path, so other notices cause no request. The
        // badge follows through the groupInvites watcher above.
        const std::string content = jsafe::text(m.textElem(), "content");
        if (QString::fromStdString(content).contains("/group-invites"))
            launch(this, im_.refreshGroupInvites());
    });
    lifecycleId_ = AppLifecycle::I().addObserver([this](AppLifecycleState state) {
        if (state == AppLifecycleState::Resumed) launch(this, im_.refreshGroupInvites());
    });
    launch(this, start());
}

// The observer holds this, so it must go before the tab does, or the next state change would call
// into a deleted object.
MeTab::~MeTab() { AppLifecycle::I().removeObserver(lifecycleId_); }

QCoro::Task<> MeTab::start() {
    if (settings::SettingsPages::I().meTabStarted) settings::SettingsPages::I().meTabStarted();
    // The constructor built the list with an empty version_, so it is rebuilt to show the version
    // in the about row.
    version_ = Updater::currentVersion();
    rebuild();
    launch(this, im_.refreshGroupInvites());
    launch(this, loadUid());
    launch(this, loadIdentity());
    QCoro::Task<> labels = im_.refreshAccountLabels();
    co_await std::move(labels);
}

QCoro::Task<> MeTab::loadUid() {
    Alive alive(this);
    try {
        QCoro::Task<> ready = im_.untilReady();
        co_await std::move(ready);
        // The tab may be deleted during either wait, so alive is checked before a member is
        // touched again.
        if (!alive) co_return;
        const QString me = im_.session() ? im_.session()->userID : QString();
        QCoro::Task<QMap<QString, qint64>> asking = im_.biz().uidsOf({me});
        const QMap<QString, qint64> uids = co_await std::move(asking);
        if (!alive) co_return;
        // An account missing from the reply gets 0, the same value as before loading.
        uid_ = uids.value(me, 0);
        refreshHeader();
    } catch (...) {
        // No UID line; nothing to report.
    }
}

QCoro::Task<> MeTab::loadIdentity() {
    Alive alive(this);
    try {
        QCoro::Task<MyIdentity> asking = im_.biz().identity();
        MyIdentity identity = co_await std::move(asking);
        if (!alive) co_return;
        identity_ = std::move(identity);
        refreshHeader();
    } catch (...) {
        // The stored account text stays as the label.
    }
}

QString MeTab::accountLabel() const {
    QString fallback;
    if (SessionStore* store = im_.store()) {
        // The stored account text comes first and the stored e-mail replaces it only when it is
        // empty. identity_ is unset until loadIdentity() succeeds, so until then this text is all
        // the label can be made from.
        fallback = store->getString("account");
        if (fallback.isEmpty()) fallback = store->getString("email");
    }
    return account::identityLabel(identity_, fallback);
}

void MeTab::refreshHeader() {
    const QString me = im_.session() ? im_.session()->userID : QString();
    MeHeaderData data{.userID = me, .uid = uid_, .prettyUid = api::BizApi::isPrettyUID(me),
                      .accountLabel = accountLabel()};
    // The profile wins over the session, whose label stands in for the nickname until selfInfo has
    // a value.
    if (const auto& self = im_.selfInfo.get()) {
        data.nickname = QString::fromStdString(self->nickname());
        const QString face = QString::fromStdString(self->faceURL());
        if (!face.isEmpty()) data.faceURL = face;
    } else if (im_.session()) {
        data.nickname = im_.session()->label();
    }
    header_->setData(data);
}

void MeTab::rebuild() {
    // buildList() only appends, so the layout must be empty first or the rows would show twice.
    // The layout itself is kept.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleted later: it may be the row being clicked.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    buildList();
}

}  // namespace fenk::ui::me

#include "moc_me_tab.cpp"
