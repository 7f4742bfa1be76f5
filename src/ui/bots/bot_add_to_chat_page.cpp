/*
 * Lets the user pick a joined group or channel and adds a bot to it. load() waits for the session,
 * collects the groups through joinedGroups() and keeps their raw records in groups_. targets()
 * derives the choices from those records, the user's ID and the search text; rebuild() and
 * choose() both use it, so a clicked row maps to the target shown there. A choice passes a
 * confirmation in add(), which sends the request and closes the page with true on success.
 */
#include "ui/bots/bot_pages.h"

#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "api/reply_reader.h"
#include "im/kinds/bot_settings.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

namespace fenk::ui::bots {

using contacts::PersonItem;
using i18n::t;

// The manager reference is held across the waits, so the session must outlive this coroutine. A
// request that throws ends the whole collection, and the groups gathered so far are dropped.
QCoro::Task<std::vector<Json>> joinedGroups(Im& im) {
    std::vector<Json> all;
    auto& groups = im.client().groupManager();
    for (int offset = 0;; offset += BotAddToChatPage::kGroupsPerPage) {
        auto asking = groups.getJoinedGroupListPage(offset, BotAddToChatPage::kGroupsPerPage);
        const std::vector<imsdk::ImGroup> page = co_await std::move(asking);
        for (const auto& g : page) all.push_back(g.json());
        // With 450 groups the offsets are 0, 200 and 400, and the last page of 50 ends the loop.
        // With exactly 400, a third, empty page ends it.
        if (int(page.size()) < BotAddToChatPage::kGroupsPerPage) break;
    }
    co_return all;
}

BotAddToChatPage::BotAddToChatPage(QString botUsername, QString start, QWidget* parent)
    : Page(t("bots.addToChat"), "bg", parent),
      bot_(std::move(botUsername)),
      start_(std::move(start)),
      list_(new contacts::PersonList) {
    setObjectName("botAddToChatPage");
    auto* search = new QLineEdit;
    search->setObjectName("chatSearch");
    search->setPlaceholderText(t("bots.searchChats"));
    search->setClearButtonEnabled(true);
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(16, 8, 16, 8);
    topCol->addWidget(search);
    bodyLayout()->addWidget(top);
    spinner_ = new contacts::LoadingSpinner;
    bodyLayout()->addWidget(spinner_, 1, Qt::AlignCenter);
    bodyLayout()->addWidget(list_, 1);
    connect(list_, &contacts::PersonList::activated, this, [this](int row) { choose(row); });
    // rebuild() uses spinner_ and list_, so both must exist by now. As loaded_ is still false, it
    // shows the spinner and hides the list.
    rebuild();
    launch(this, load());
}

QCoro::Task<> BotAddToChatPage::load() {
    Alive alive(this);
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return;
    try {
        auto asking = joinedGroups(im);
        std::vector<Json> groups = co_await std::move(asking);
        if (!alive) co_return;
        groups_ = std::move(groups);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    // Set after a failure too, so the spinner goes away and the list shows its note.
    loaded_ = true;
    rebuild();
}

QList<BotTarget> BotAddToChatPage::targets() const {
    return bot_settings::botTargets(groups_, chats::im().userID.get().value_or(QString()), search_);
}

void BotAddToChatPage::setSearch(const QString& text) {
    search_ = text;
    rebuild();
}

void BotAddToChatPage::rebuild() {
    spinner_->setVisible(!loaded_);
    list_->setVisible(loaded_);
    std::vector<PersonItem> items;
    for (const BotTarget& target : targets()) {
        const Json& g = target.group;
        PersonItem it;
        it.id = api::str(g, "groupID");
        it.title = api::str(g, "groupName");
        it.faceURL = api::str(g, "faceURL");
        it.subtitle = t(target.isChannel ? "bots.channelTag" : "bots.groupTag");
        it.avatar = 40;
        items.push_back(std::move(it));
    }
    // The note is a row without a target. A click on it gives row 0 of an empty target list, which
    // choose() turns away.
    if (items.empty()) items.push_back({.kind = PersonItem::note, .id = "center", .title = t("bots.noChats")});
    list_->setItems(std::move(items));
}

void BotAddToChatPage::choose(int row) {
    if (adding_) return;
    const QList<BotTarget> all = targets();
    if (row < 0 || row >= all.size()) return;
    launch(this, add(all[row]));
}

// The target is taken by value because the list in choose() is gone while this coroutine waits.
QCoro::Task<> BotAddToChatPage::add(BotTarget target) {
    Alive alive(this);
    const QString groupID = api::str(target.group, "groupID");
    const QString name = api::str(target.group, "groupName");
    auto asking = common::confirm(this, t("bots.addToChat"),
                                  {.body = t("bots.addAsk", {{"bot", "@" + bot_}, {"chat", name}}),
                                   .ok = t("bots.addBtn")});
    const bool yes = co_await std::move(asking);
    // adding_ is set only after a yes, so two confirmations can be open at once; this second test
    // lets just one of them send.
    if (!alive || !yes || adding_) co_return;
    adding_ = true;
    try {
        auto& api = chats::im().biz();
        // A channel has its own request, which carries no start value; only the chat request
        // passes start_.
        if (target.isChannel) {
            auto adding = api.addChannelBot(groupID, bot_);
            co_await std::move(adding);
        } else {
            auto adding = api.addBotToChat(bot_, groupID, start_);
            co_await std::move(adding);
        }
        if (!alive) co_return;
        common::toast(this, t("bots.added"));
        adding_ = false;
        finish(true);
        co_return;
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    // After a failure the page stays open and accepts another choice.
    if (alive) adding_ = false;
}

}  // namespace fenk::ui::bots
