// The Me tab's list: one row or tile per entry, in the tab's fixed order,
// and the dispatcher from an entry to its page or flow.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/auth/accounts_page.h"
#include "ui/home/home_services.h"
#include "ui/home/tab_settings_page.h"
#include "ui/kit/lifetime.h"
#include "ui/me/about_page.h"
#include "ui/me/account_security_page.h"
#include "ui/me/me_tab.h"
#include "ui/me/saved_page.h"
#include "ui/nav/nav.h"
#include "ui/nav/placeholder_page.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::me {

using i18n::t;
using settings::SettingsIcon;

namespace {

// Made without a parent; the layout it is added to gives it one.
QFrame* meTabDivider() {
    auto* line = new QFrame;
    line->setProperty("role", "divider");
    return line;
}

QWidget* meTabSection(const QString& title) {
    auto* head = new SectionHeader(title);
    head->setContentsMargins(16, 16, 16, 6);
    return head;
}

// The centred danger-coloured sign-out text.
class MeLogoutText : public QLabel {
public:
    // The tap is a plain callback, as the class declares no Q_OBJECT and so has no signals of its
    // own.
    MeLogoutText(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName("me-logout");
        setText(t("settings.logout"));
        setAlignment(Qt::AlignCenter);
        setFont(uiFont(15, 500));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
        recolour();
        themes().changed.watch(this, [this](const quint64&) { recolour(); });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Counts a left-button release inside the text's area, so dragging off before letting go
        // cancels the sign-out.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    void recolour() {
        // A new style sheet replaces the whole previous one, so size and weight are repeated with
        // the colour.
        setStyleSheet("color: " + TgX::tg(this).danger.name() + "; font-size: 15px; font-weight: 500;");
    }
    std::function<void()> onTap_;
};

// The page an entry opens, or null for the entries that run a flow.
QWidget* meEntryPage(Im& im, MeEntry entry, const QString& version) {
    // Makes a new page on each call. The caller has to show it, since nothing here keeps the
    // pointer.
    const settings::SettingsPages& pages = settings::SettingsPages::I();
    // Falls back to a placeholder both when no factory is registered and when the factory returns
    // null. Without a vault factory, for example, the vault tile opens an empty page with the
    // vault title.
    auto made = [](const settings::SettingsPages::Factory& make, const char* titleKey) -> QWidget* {
        if (make)
            if (QWidget* page = make()) return page;
        return new PlaceholderPage(t(titleKey), "grouped");
    };
    switch (entry) {
    case MeEntry::switchAccount: return new auth::AccountsPage;
    case MeEntry::posts: return made(pages.posts, "me.tile.posts");
    case MeEntry::collection: return new SavedPage(im, 0);
    case MeEntry::notebook: return made(pages.notebook, "me.tile.notebook");
    case MeEntry::vault: return made(pages.vault, "me.tile.vault");
    case MeEntry::us: return made(pages.usSettings, "me.us");
    case MeEntry::privacy: return made(pages.privacy, "me.privacy");
    case MeEntry::account: return new AccountSecurityPage;
    case MeEntry::notify: return made(pages.notify, "me.notify");
    case MeEntry::lang: return made(pages.lang, "me.lang");
    case MeEntry::chat: return made(pages.chat, "me.chat");
    case MeEntry::tabBar: return new TabSettingsPage;
    case MeEntry::about: return new AboutPage(version);
    // These two run flows, and open() handles them before it asks for a page.
    case MeEntry::service:
    case MeEntry::logout: return nullptr;
    }
    return nullptr;
}

}  // namespace

QWidget* MeTab::row(MeEntry entry) {
    struct Look {
        SettingsIcon icon;
        const char* title;
        const char* sub;
    };
    // Built once and shared, so it holds text keys rather than texts; t() runs on every call and
    // follows a language change. The entry must be one of those listed: tiles and sign-out are
    // not, and a missing one would yield null pointers for title and sub. An entry without a
    // second line uses "" because sub is dereferenced below.
    static const QHash<int, Look> looks = {
        {int(MeEntry::switchAccount), {SettingsIcon::swapArrows, "me.switchAccount", ""}},
        {int(MeEntry::us), {SettingsIcon::heartOutline, "me.us", "me.usSub"}},
        {int(MeEntry::privacy), {SettingsIcon::shield, "me.privacy", "me.privacySub"}},
        {int(MeEntry::account), {SettingsIcon::verifiedUser, "me.account", "me.accountSub"}},
        {int(MeEntry::notify), {SettingsIcon::bell, "me.notify", ""}},
        {int(MeEntry::lang), {SettingsIcon::translate, "me.lang", ""}},
        {int(MeEntry::chat), {SettingsIcon::chatBubble, "me.chat", "me.chatSub"}},
        {int(MeEntry::tabBar), {SettingsIcon::weekColumns, "settings.tabBar", "me.tabBarSub"}},
        {int(MeEntry::service), {SettingsIcon::supportAgent, "settings.contactService", ""}},
        {int(MeEntry::about), {SettingsIcon::info, "me.about", "me.aboutSub"}},
    };
    const Look look = looks.value(int(entry));
    settings::MeRowParts parts;
    if (*look.sub) parts.sub = t(look.sub);
    switch (entry) {
    case MeEntry::switchAccount:
        // Without a store the count is 0, which gives the text for adding an account.
        parts.sub = meSwitchAccountSub(im_.store() ? int(im_.store()->savedAccounts().size()) : 0);
        break;
    case MeEntry::us:
        if (HomeServices::I().usLockOn()) parts.value = t("appLock.stateOn");
        break;
    case MeEntry::privacy:
        // A null badge text, for no pending invitations, leaves the row without a badge widget.
        if (const QString badge = meInviteBadge(im_.groupInvites.get()); !badge.isEmpty())
            parts.badge = settings::meCountBadge(badge);
        break;
    case MeEntry::lang: {
        // An empty choice means that the language is picked automatically, so the row says so
        // instead of naming one.
        const QString choice = i18n::langChoice();
        parts.value = choice.isEmpty() ? t("lang.auto") : i18n::langName(choice);
        break;
    }
    // Empty until start() has set version_ and rebuilt the list.
    case MeEntry::about: parts.value = version_; break;
    default: break;
    }
    // The lambda captures the entry by value, as the parameter is gone by the time the row is
    // clicked.
    return new settings::MeRow(meEntryKey(entry), look.icon, t(look.title), parts, [this, entry] { open(entry); });
}

void MeTab::buildList() {
    // Expects an empty layout, as in the constructor or after rebuild() has cleared it. The order
    // of the calls below is the order on screen.
    QVBoxLayout* col = listLayout_;
    col->addWidget(row(MeEntry::switchAccount));
    col->addWidget(meTabDivider());
    auto* tiles = new QWidget;
    tiles->setObjectName("me-tiles");
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(8, 10, 8, 10);
    tileRow->setSpacing(0);
    const std::pair<MeEntry, std::pair<SettingsIcon, const char*>> tileLooks[] = {
        {MeEntry::posts, {SettingsIcon::sparkles, "me.tile.posts"}},
        {MeEntry::collection, {SettingsIcon::starOutline, "me.tile.collection"}},
        {MeEntry::notebook, {SettingsIcon::openBook, "me.tile.notebook"}},
        {MeEntry::vault, {SettingsIcon::padlock, "me.tile.vault"}},
    };
    // The entry is captured through an initialiser because a structured binding cannot be captured
    // directly before C++20. The stretch of 1 on each tile shares the width evenly, a quarter each
    // for four tiles.
    for (const auto& [entry, look] : tileLooks)
        tileRow->addWidget(new settings::MeTile(meEntryKey(entry), look.first, t(look.second),
                                      [this, entry = entry] { open(entry); }), 1);
    col->addWidget(tiles);
    col->addWidget(meTabDivider());
    col->addWidget(meTabSection(t("me.sec.usPrivate")));
    for (MeEntry e : {MeEntry::us, MeEntry::privacy, MeEntry::account}) col->addWidget(row(e));
    col->addWidget(meTabSection(t("me.sec.chat")));
    for (MeEntry e : {MeEntry::notify, MeEntry::lang, MeEntry::chat, MeEntry::tabBar})
        col->addWidget(row(e));
    col->addWidget(meTabSection(t("me.sec.help")));
    for (MeEntry e : {MeEntry::service, MeEntry::about}) col->addWidget(row(e));
    col->addSpacing(12);
    // The sign-out text is not made by row(), so it sets its object name itself; that literal must
    // stay equal to what meEntryKey() returns for logout.
    col->addWidget(new MeLogoutText([this] { open(MeEntry::logout); }));
    col->addSpacing(24);
}

void MeTab::open(MeEntry entry) {
    // The flows come first because meEntryPage() returns null for them, and a null page is
    // silently skipped below.
    if (entry == MeEntry::service) return launch(this, contactService());
    if (entry == MeEntry::logout) return launch(this, logout());
    if (QWidget* page = meEntryPage(im_, entry, version_)) launch(this, pushAndRebuild(page));
}

QCoro::Task<> MeTab::pushAndRebuild(QWidget* page) {
    Alive alive(this);
    QCoro::Task<std::optional<bool>> shown = nav::push(this, page);
    // Waits until the page is closed, then rebuilds whatever its result was, because values such
    // as the lock state or language shown in the rows may have changed there. The tab can be
    // deleted meanwhile, hence the alive check.
    co_await std::move(shown);
    if (alive) rebuild();
}

}  // namespace fenk::ui::me
