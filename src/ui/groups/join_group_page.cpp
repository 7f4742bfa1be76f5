/*
 * Lets the user join a group from an invite token or from a searchable public directory. On the
 * token path, joinByLinkPrompt() extracts the token and hands it to joinByToken(), which looks it
 * up, asks, joins and opens the chat. On the directory path, load() fills groups_, rebuild() shows
 * one row per record, and choose() passes the record of a row to join(). Both paths end in a toast
 * instead of a chat when approval is needed, and both report failures the same way.
 */
#include "ui/groups/join_group_page.h"

#include "api/biz_api.h"
#include "api/reply_reader.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/contacts/person_list.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace fenk::ui::groups {

using contacts::PersonItem;
using i18n::t;

namespace join_group {

// The length limit applies to the raw text, before trimming. "see /join/abcd1234?x=1" gives
// abcd1234, because the match stops at the first character outside the token set; "abcd1234" alone
// is taken whole, and "abc" is too short for either pattern.
std::optional<QString> inviteToken(const QString& text) {
    if (text.size() > kMaxLinkText) return std::nullopt;
    const QString trimmed = text.trimmed();
    // Both patterns are static, so they are compiled once and reused by later calls.
    static const QRegularExpression inLink(QStringLiteral("/join/([A-Za-z0-9_-]{8,})"));
    static const QRegularExpression whole(QStringLiteral("^[A-Za-z0-9_-]{8,}$"));
    const QRegularExpressionMatch m = inLink.match(trimmed);
    if (m.hasMatch()) return m.captured(1);
    if (whole.match(trimmed).hasMatch()) return trimmed;
    return std::nullopt;
}

QCoro::Task<> joinByLinkPrompt(QWidget* context) {
    Alive alive(context);
    auto asking = common::prompt(context, t("app.groups.joinGroup.title"), kPromptLength,
                                 {.hint = t("app.groups.joinGroup.pasteHint")});
    const std::optional<QString> text = co_await std::move(asking);
    // Dismissing the prompt ends quietly, while text without a token gets the toast below.
    if (!text || !alive) co_return;
    const std::optional<QString> token = inviteToken(*text);
    if (!token) {
        common::toast(context, t("app.groups.joinGroup.invalidLink"));
        co_return;
    }
    auto joining = joinByToken(context, *token);
    co_await std::move(joining);
}

// Runs in order: look up, confirm, join, open. One try block surrounds all the steps, so a failure
// in any of them reaches the same toast, and alive is tested after the waits because the context
// widget may be gone by then.
QCoro::Task<> joinByToken(const QWidget* context, QString token) {
    Alive alive(context);
    try {
        Im& im = chats::im();
        auto looking = im.biz().getInvite(token);
        const api::InviteInfo invite = co_await std::move(looking);
        if (!alive) co_return;
        QString body = t("joinByLink.members", {{"n", qlonglong(invite.memberCount)}});
        if (invite.needApply) body += "\n" + t("app.groups.joinGroup.needApproval");
        auto asking = common::confirm(context, t("app.groups.joinGroup.confirmJoin", {{"name", invite.groupName}}),
                                      {.body = body, .ok = t(invite.needApply ? "joinByLink.apply" : "publicGroups.join")});
        const bool yes = co_await std::move(asking);
        if (!yes || !alive) co_return;
        auto joining = im.biz().joinByInvite(token);
        const Json reply = co_await std::move(joining);
        if (!alive) co_return;
        // The reply to the join decides here, not the needApply of the earlier lookup, which only
        // shaped the wording of the question.
        if (api::flag(reply, "needApply")) {
            // The request waits for the owner or an admin: no chat to open yet.
            common::toast(context, t("joinByLink.applied"));
            co_return;
        }
        // The ID from the lookup is the fallback; a "groupID" in the reply replaces it.
        QString groupID = invite.groupID;
        if (const auto it = reply.find("groupID"); it != reply.end()) {
            // The exception is caught at the end of this function, so a reply of the wrong shape
            // is shown as a failed join and no chat is opened.
            if (!it->is_string()) throw api::BadReply("\"groupID\" is not a text");
            groupID = QString::fromStdString(it->get<std::string>());
        }
        auto opening = nav::openChat(context, {}, groupID);
        co_await std::move(opening);
    } catch (...) {
        if (alive)
            common::toast(context, t("app.groups.joinGroup.cannotJoin",
                                     {{"err", common::errText(std::current_exception())}}));
    }
}

}  // namespace join_group

// Returns a reference to one function-local static, so callers assign to it directly.
// PublicGroupsPage reads it while it is being constructed; setting it later does not change a page
// that already exists.
std::function<QWidget*()>& channelDirectoryHook() {
    static std::function<QWidget*()> hook;
    return hook;
}

PublicGroupsPage::PublicGroupsPage(QWidget* parent) : Page(t("app.groups.joinGroup.publicTitle"), "bg", parent) {
    setObjectName("publicGroupsPage");
    auto* tabs = new QTabBar;
    tabs->setObjectName("publicTabs");
    tabs->setExpanding(true);
    tabs->addTab(t("channels.tabGroups"));
    tabs->addTab(t("channels.tabChannels"));
    bodyLayout()->addWidget(new BarTabs(tabs));
    auto* pages = new QStackedWidget;
    bodyLayout()->addWidget(pages, 1);

    auto* groupsTab = new QWidget;
    auto* col = new QVBoxLayout(groupsTab);
    col->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit;
    field_->setObjectName("publicSearch");
    field_->setPlaceholderText(QStringLiteral("🔍  ") + t("publicGroups.searchPh"));
    field_->setClearButtonEnabled(true);
    // A search starts on Return, not on each keystroke.
    connect(field_, &QLineEdit::returnPressed, this, [this] { search(field_->text()); });
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(16, 8, 16, 8);
    topCol->addWidget(field_);
    col->addWidget(top);
    spinner_ = new contacts::LoadingSpinner;
    col->addWidget(spinner_, 1, Qt::AlignCenter);
    list_ = new contacts::PersonList;
    col->addWidget(list_, 1);
    connect(list_, &contacts::PersonList::activated, this, [this](int row) { choose(row); });
    pages->addWidget(groupsTab);
    // The stack follows the tab bar by index, so the order here must match the tabs: groups at 0,
    // channels at 1. Without a hook, or when it returns null, a blank widget keeps index 1 filled.
    QWidget* channels = channelDirectoryHook() ? channelDirectoryHook()() : nullptr;
    pages->addWidget(channels ? channels : new QWidget);
    connect(tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    rebuild();
    launch(this, load());
}

// A text of blanks only becomes an empty query. The request that is already running is not
// cancelled; load() discards its result by number.
void PublicGroupsPage::search(const QString& text) {
    query_ = text.trimmed();
    launch(this, load());
}

QCoro::Task<> PublicGroupsPage::load() {
    Alive alive(this);
    // Taken before the first wait, so two quick searches get different numbers and only the holder
    // of the higher one may change the list, whichever answer arrives first.
    const int gen = ++loadGen_;
    loading_ = true;
    rebuild();
    try {
        auto searching = chats::im().biz().searchPublicGroups(query_);
        const QList<Json> found = co_await std::move(searching);
        // Only the latest search fills the list.
        if (!alive || gen != loadGen_) co_return;
        groups_.assign(found.begin(), found.end());
    } catch (...) {
        // A failure of an overtaken search is dropped without a toast, since the user is already
        // waiting for a newer one.
        if (!alive || gen != loadGen_) co_return;
        common::toast(this, common::errText(std::current_exception()));
    }
    // Only the latest search gets this far, so the spinner stays until that one ends. After a
    // failure groups_ is unchanged and the previous results come back into view.
    loading_ = false;
    rebuild();
}

void PublicGroupsPage::rebuild() {
    spinner_->setVisible(loading_);
    list_->setVisible(!loading_);
    std::vector<PersonItem> items;
    // One row per record in the same order, which is what lets choose() use the row number as an
    // index. A name or face that is missing or not a string is shown as empty text.
    for (const Json& g : groups_) {
        const qlonglong n = api::integer(g, "memberCount");
        PersonItem it;
        it.id = api::str(g, "groupID");
        const auto name = g.find("groupName");
        it.title = name != g.end() && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
        const auto face = g.find("faceURL");
        it.faceURL = face != g.end() && face->is_string() ? QString::fromStdString(face->get<std::string>()) : QString();
        it.subtitle = t(api::flag(g, "needApply") ? "app.groups.joinGroup.membersNeedReview"
                                                            : "joinByLink.members",
                        {{"n", n}});
        items.push_back(std::move(it));
    }
    // This row has no record behind it; choose() ignores it because groups_ is empty.
    if (items.empty())
        items.push_back({.kind = PersonItem::note, .id = "center", .title = t("app.groups.joinGroup.nonePublic")});
    list_->setItems(std::move(items));
}

void PublicGroupsPage::choose(int row) {
    if (row < 0 || row >= int(groups_.size())) return;
    launch(this, join(groups_[size_t(row)]));
}

// The record is taken by value because a new search can replace groups_ while the question is
// open.
QCoro::Task<> PublicGroupsPage::join(Json group) {
    Alive alive(this);
    const bool needApply = api::flag(group, "needApply");
    const auto nameIt = group.find("groupName");
    const QString name =
        nameIt != group.end() && nameIt->is_string() ? QString::fromStdString(nameIt->get<std::string>()) : QString();
    const QString groupID = api::str(group, "groupID");
    auto asking = common::confirm(this, t("app.groups.joinGroup.confirmJoin", {{"name", name}}),
                                  {.ok = t(needApply ? "joinByLink.apply" : "publicGroups.join")});
    const bool yes = co_await std::move(asking);
    // A record without an ID cannot be joined, so it ends here without a message.
    if (!yes || !alive || groupID.isEmpty()) co_return;
    try {
        Im& im = chats::im();
        auto ready = im.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        // Goes through the IM client instead of the invite operations, which is why the session
        // must be ready first.
        auto joining = im.client().groupManager().joinGroup(groupID.toStdString(), {});
        co_await std::move(joining);
        if (!alive) co_return;
        // This path has no reply to read, so the needApply of the directory record decides between
        // the toast and opening the chat.
        if (needApply) {
            common::toast(this, t("joinByLink.applied"));
            co_return;
        }
        auto opening = nav::openChat(this, {}, groupID);
        co_await std::move(opening);
    } catch (...) {
        if (alive)
            common::toast(this, t("app.groups.joinGroup.cannotJoin",
                                  {{"err", common::errText(std::current_exception())}}));
    }
}

}  // namespace fenk::ui::groups

#include "moc_join_group_page.cpp"
