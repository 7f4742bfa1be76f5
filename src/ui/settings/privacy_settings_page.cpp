/*
 * Builds the privacy page and keeps its switches in step with the preferences held by the back
 * end. The rows first show local copies or defaults, then load() and loadPersonalized() replace
 * them with the server's values. A click goes the other way: the row changes at once, save()
 * writes one key, and a failed write puts the earlier value back and shows a toast. Rows that lead
 * to other pages go through open(), mostly with a page made by a hook.
 */
#include "ui/settings/privacy_settings_page.h"

#include <QVBoxLayout>

#include "api/app_config.h"
#include "api/biz_api.h"
#include "im/session/im.h"
#include "ui/auth/auth_env.h"
#include "services/i18n.h"
#include "services/session_store.h"
#include "services/settings_prefs.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_row.h"
#include "ui/nav/nav.h"
#include "ui/settings/nudge_settings_page.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/settings_hooks.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::settings {

using i18n::t;
namespace prefs = settings_prefs;

namespace {

// 99 is shown as it is, 100 and above as 99+, which bounds the badge's width.
QString privacyBadgeText(int count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace

PrivacyPage::PrivacyPage(QWidget* parent) : MePage(t("me.privacy"), parent) {
    setObjectName("privacyPage");
    QVBoxLayout* col = column();
    col->addWidget(new SectionHeader(t("settings.privacy")));
    friendsOnly_ = addSwitch("friends-only", t("settings.friendsOnly"), {}, SettingsIcon::chatBubble);
    hidePresence_ = addSwitch("hide-presence", t("settings.hidePresence"), t("settings.hidePresenceHint"), SettingsIcon::eye);
    forwardName_ = addSwitch("forward-name", t("privacy.forwardName"), t("privacy.forwardNameHint"), SettingsIcon::send);
    inviteApproval_ =
        addSwitch("invite-approval", t("settings.inviteApproval"), t("settings.inviteApprovalHint"), SettingsIcon::group);
    invites_ = new MeRow("group-invites", SettingsIcon::mail, t("settings.groupInvites"));
    auto* blacklist = new MeRow("blacklist", SettingsIcon::block, t("settings.blacklist"));
    QList<QWidget*> rows = {friendsOnly_, hidePresence_, forwardName_, inviteApproval_, invites_, blacklist};
    // The square rows stay unless the square is known to be off for the user.
    const std::optional<bool> square = settingsHooks().squareEnabled ? settingsHooks().squareEnabled() : std::nullopt;
    // The hook is asked once, while the page is built. When the rows are left out personalized_
    // stays null, which loadPersonalized() has to allow for.
    if (!square || *square) {
        auto* blocks = new MeRow("square-blocks", SettingsIcon::shield, t("square.blocksTitle"));
        connect(blocks, &QAbstractButton::clicked, this, [this] {
            // Hooks are tested at the click and not here at construction, so one that is filled in
            // later still works.
            if (settingsHooks().squareBlocksPage) open(settingsHooks().squareBlocksPage());
        });
        personalized_ = addSwitch("personalized", t("privacy.personalized"), t("privacy.personalizedHint"), SettingsIcon::sparkles);
        personalized_->setChecked(feedPersonalizedFlag());
        connect(personalized_, &QAbstractButton::clicked, this, [this](bool on) { launch(this, setPersonalized(on)); });
        rows << blocks << personalized_;
    }
    col->addWidget(meRowGroup(rows));
    col->addWidget(new MeFoot(t("settings.friendsOnlyFoot")));

    col->addWidget(new SectionHeader(t("privacy.voiceTitle")));
    QList<QWidget*> voices;
    for (const auto& [value, key] : {std::pair{"all", "privacy.voiceAll"}, std::pair{"friends", "privacy.voiceFriends"},
                                     std::pair{"none", "privacy.voiceNone"}}) {
        auto* row = new SettingRow(QString("voice-") + value, t(key), {.end = RowEnd::check});
        row->setProperty("voiceValue", QString(value));
        connect(row, &QAbstractButton::clicked, this, [this, v = QString(value)] { launch(this, pickVoice(v)); });
        voiceRows_ << row;
        voices << row;
    }
    col->addWidget(meRowGroup(voices));
    col->addWidget(new MeFoot(t("privacy.voiceFoot")));

    col->addWidget(new SectionHeader(t("me.whoSees")));
    auto* moments = new MeRow("moment-scope", SettingsIcon::picture, t("settings.momentSettings"));
    nudge_ = new MeRow("nudge", SettingsIcon::hand, t("settings.nudge"), {.sub = t("nudgeSettings.whoCan")});
    col->addWidget(meRowGroup({moments, nudge_}));
    col->addSpacing(24);

    connect(invites_, &QAbstractButton::clicked, this, [this] {
        if (settingsHooks().groupInvitesPage) open(settingsHooks().groupInvitesPage());
    });
    connect(blacklist, &QAbstractButton::clicked, this, [this] {
        if (settingsHooks().blacklistPage) open(settingsHooks().blacklistPage());
    });
    connect(moments, &QAbstractButton::clicked, this, [this] {
        if (settingsHooks().momentsSettingsPage) open(settingsHooks().momentsSettingsPage());
    });
    connect(nudge_, &QAbstractButton::clicked, this, [this] { open(new NudgeSettingsPage); });

    // clicked carries the state after the flip, so the earlier state is !on, and that is what the
    // revert restores. An inverted row stores the opposite of what it shows: turning forwardName_
    // on writes false under kHideForwardName. Since setChecked() does not emit clicked, neither a
    // revert nor load() starts another write.
    const auto flagSwitch = [this](SettingRow* row, const char* key, bool inverted) {
        connect(row, &QAbstractButton::clicked, this, [this, row, key, inverted](bool on) {
            launch(this, save(key, inverted ? !on : on, [row, on] { row->setChecked(!on); }));
        });
    };
    flagSwitch(friendsOnly_, prefs::kFriendsOnly, false);
    flagSwitch(hidePresence_, prefs::kHidePresence, false);
    flagSwitch(forwardName_, prefs::kHideForwardName, true);
    flagSwitch(inviteApproval_, prefs::kInviteApproval, false);

    Im& im = auth::im();
    // Without a session store the defaults of PrivacyPrefs are shown until the reply arrives.
    const prefs::PrivacyPrefs local = im.store() ? prefs::PrivacyPrefs::fromLocal(*im.store()) : prefs::PrivacyPrefs{};
    friendsOnly_->setChecked(local.friendsOnly);
    hidePresence_->setChecked(local.hidePresence);
    inviteApproval_->setChecked(local.inviteApproval);
    forwardName_->setChecked(true);
    showVoice(voice_);
    im.groupInvites.bind(this, [this](const int& n) { showInvites(n); });
    api::AppConfig::I().config().bind(this, [this](const api::PublicConfig& c) { nudge_->setVisible(c.nudge); });
    // Two separate tasks, each with its own catch, so a failure of one fetch leaves the other's
    // result in place.
    launch(this, load());
    launch(this, loadPersonalized());
}

// Only makes the row. The caller places it in a group and connects its click, because the switches
// do not all save in the same way.
SettingRow* PrivacyPage::addSwitch(const char* key, const QString& title, const QString& subtitle, SettingsIcon icon) {
    return new SettingRow(key, title, {.end = RowEnd::toggle, .subtitle = subtitle, .icon = icon});
}

// Keeps voice_ and the check marks together; pickVoice() relies on voice_ being the value shown. A
// value that matches no row leaves them all unchecked.
void PrivacyPage::showVoice(const QString& value) {
    voice_ = value;
    for (SettingRow* row : voiceRows_) row->setChecked(row->property("voiceValue").toString() == value);
}

void PrivacyPage::showInvites(int count) {
    // Zero and negative counts pass a null badge.
    invites_->setBadge(count < 1 ? nullptr : meCountBadge(privacyBadgeText(count)));
}

void PrivacyPage::open(QWidget* page) {
    // The lambda takes the page and this as parameters instead of capturing them: parameters are
    // copied into the coroutine frame, while captures would live in a temporary lambda that is
    // gone once this statement ends, before the push completes.
    launch(this, [](const QWidget* from, QWidget* p) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> opening = nav::push(from, p);
        co_await std::move(opening);
    }(this, page));
}

QCoro::Task<> PrivacyPage::load() {
    Alive alive(this);
    try {
        auto fetch = auth::im().biz().getPrefs();
        const Json reply = co_await fetch;
        // The rows belong to the page, so a reply that arrives after it was closed is dropped,
        // local copies included.
        if (!alive) co_return;
        const prefs::PrivacyPrefs p = prefs::PrivacyPrefs::fromJson(reply);
        friendsOnly_->setChecked(p.friendsOnly);
        hidePresence_->setChecked(p.hidePresence);
        inviteApproval_->setChecked(p.inviteApproval);
        // The reply says whether the name is hidden, the switch whether it is shown, hence the
        // negation.
        forwardName_->setChecked(!p.hideForwardName);
        showVoice(p.voiceFrom);
        // Refreshes the local copies that the constructor reads the next time the page opens.
        if (SessionStore* store = auth::im().store()) p.storeLocal(*store);
    } catch (...) {
        // The page keeps the local copies it shows.
    }
}

QCoro::Task<> PrivacyPage::loadPersonalized() {
    Alive alive(this);
    try {
        auto fetch = auth::im().biz().feedPersonalized();
        const bool on = co_await fetch;
        // The flag lives outside the page, so it is set even when the page has been closed
        // meanwhile; only the switch needs the guard.
        feedPersonalizedFlag() = on;
        if (alive && personalized_) personalized_->setChecked(on);
    } catch (...) {
    }
}

// The arguments are taken by value because they are used after the await, when the caller's own
// may be gone.
QCoro::Task<> PrivacyPage::save(QString key, Json value, std::function<void()> revert) {
    Alive alive(this);
    try {
        auto put = auth::im().biz().putPrefs({{key.toStdString(), value}});
        co_await put;
        // Only switches are mirrored here; the voice choice is a string and skips this step. The
        // page itself is not touched, so the Alive guard is not needed.
        if (value.is_boolean())
            if (SessionStore* store = auth::im().store()) store->setBool(key, value.get<bool>());
        co_return;
    } catch (...) {
        // revert() reaches into the page's rows, so it must not run once the page is gone.
        if (!alive) co_return;
        revert();
        common::toast(this, t("settings.saveFailed", {{"err", common::errText(std::current_exception())}}));
    }
}

QCoro::Task<> PrivacyPage::pickVoice(QString value) {
    if (value == voice_) {
        showVoice(voice_);  // a check row toggles itself on a click: show the choice again
        co_return;
    }
    // Kept for the revert, as showVoice() overwrites voice_: going from all to friends with a
    // failed write ends with showVoice("all").
    const QString before = voice_;
    showVoice(value);
    QCoro::Task<> saving = save(prefs::kVoiceFrom, value.toStdString(), [this, before] { showVoice(before); });
    co_await std::move(saving);
}

// Runs from the switch's own click, so personalized_ is not null and has already flipped to on.
// Turning it off shows it on again while the question is open; a refusal returns and leaves it so,
// a consent turns it off and writes. Turning it on asks nothing, and the two setChecked() calls
// follow each other without an await.
QCoro::Task<> PrivacyPage::setPersonalized(bool on) {
    Alive alive(this);
    personalized_->setChecked(!on);  // shown only once decided
    if (!on) {
        QCoro::Task<bool> asking = common::confirm(
            this, t("privacy.personalized"), {.body = t("privacy.personalizedOffConfirm"), .ok = t("common.confirm")});
        const bool sure = co_await std::move(asking);
        if (!sure || !alive) co_return;
    }
    personalized_->setChecked(on);
    try {
        auto put = auth::im().biz().setFeedPersonalized(on);
        co_await put;
        // Set only after the write succeeded, and without the guard because the flag outlives the
        // page.
        feedPersonalizedFlag() = on;
        co_return;
    } catch (...) {
        if (!alive) co_return;
        personalized_->setChecked(!on);
        common::toast(this, t("settings.saveFailed", {{"err", common::errText(std::current_exception())}}));
    }
}

}  // namespace fenk::ui::settings

#include "moc_privacy_settings_page.cpp"
