/*
 * Runs two list screens, received friend requests and blocked users, on the same cycle. Each waits
 * until Im is ready, fetches its records, and rebuilds the rows from them, one row per record in
 * the same order, so a row number is also an index into the records. A button press marks the
 * user's id as busy, redraws, and calls the server; success reloads the list, while failure shows
 * a message and brings the buttons back. Every coroutine tests after its awaits that the page
 * still exists before it touches members.
 */
#include "ui/contacts/friend_requests_page.h"

#include "im/session/im.h"
#include "imsdk/friendship_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

namespace fenk::ui::contacts {
namespace {

// Gives "" when the record is no object or the member is missing or not a text. The object test is
// repeated before the iterator is used, since for other kinds it is only the end marker.
QString requestText(const Json& o, const char* key) {
    auto it = o.is_object() ? o.find(key) : o.end();
    return o.is_object() && it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                            : QString();
}

// 1 means accepted and -1 refused. A missing or non-integer value reads as 0, which leaves the
// request open to an answer.
qint64 requestResult(const Json& o) {
    auto it = o.is_object() ? o.find("handleResult") : o.end();
    return o.is_object() && it != o.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

}  // namespace

using i18n::t;

FriendRequestsPage::FriendRequestsPage(QWidget* parent) : ListPage(t("friendRequests.title"), parent) {
    setObjectName("friendRequestsPage");
    connect(list(), &PersonList::activated, this, [this](int row) {
        const QString id = list()->item(row).id;
        // An empty list still has one row, the note, whose id is "center". The size test keeps a
        // press on it from opening a profile of that name.
        if (!id.isEmpty() && row < int(requests_.size())) chats::openScreen(this, chats::Screen::userProfile, id);
    });
    // Index 1 is the agree button because rebuild() puts refuse first; changing the order there
    // would swap the two answers.
    connect(list(), &PersonList::buttonClicked, this, [this](int row, int index) { answer(row, index == 1); });
    launch(this, load());
}

QCoro::Task<> FriendRequestsPage::load() {
    Alive alive(this);
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return;
    try {
        auto fetching = im.client().friendshipManager().getFriendApplicationListAsRecipient(Json::object());
        const Json list = co_await std::move(fetching);
        if (!alive) co_return;
        std::vector<Json> all;
        if (list.is_array())
            for (const Json& r : list)
                if (r.is_object()) all.push_back(r);
        // Filtering and sorting work on a local list, so a failure on the way leaves requests_ and
        // its match with the rows intact.
        contacts_tab::sortRequests(all);
        requests_ = std::move(all);
    } catch (...) {
        // The old list stays.
    }
    if (!alive) co_return;
    // Set after a failed fetch as well, so the progress indicator does not turn forever.
    loaded_ = true;
    rebuild();
    // Comes after the rows are shown, so the list does not wait for the recount. Nothing of the
    // page is used after this await, hence no further test.
    auto recount = im.refreshFriendRequests();
    co_await std::move(recount);
}

void FriendRequestsPage::rebuild() {
    std::vector<PersonItem> items;
    for (const Json& r : requests_) {
        PersonItem it;
        it.id = requestText(r, "fromUserID");
        it.title = requestText(r, "fromNickname");
        it.subtitle = requestText(r, "reqMsg");
        it.faceURL = requestText(r, "fromFaceURL");
        // Busy is kept by user id and not by row, because a reload can move rows. Several requests
        // from one user are all marked together.
        it.busy = busy_.contains(it.id);
        const qint64 result = requestResult(r);
        if (result == 1)
            it.trailing = t("friendRequests.added");
        else if (result == -1)
            it.trailing = t("friendRequests.refused");
        else
            it.buttons = {{t("friendRequests.refuse"), false}, {t("app.contacts.friendRequestsPage.agree"), true}};
        items.push_back(std::move(it));
    }
    if (requests_.empty())
        items.push_back({.kind = PersonItem::note, .id = "center", .title = t("app.contacts.friendRequestsPage.empty")});
    list()->setItems(std::move(items));
    showLoading(!loaded_);
}

// Rows past the records, such as the note, and requests already accepted or refused are ignored.
void FriendRequestsPage::answer(int row, bool accept) {
    if (row < 0 || row >= int(requests_.size()) || requestResult(requests_[size_t(row)]) == 1 ||
        requestResult(requests_[size_t(row)]) == -1)
        return;
    const QString from = requestText(requests_[size_t(row)], "fromUserID");
    if (from.isEmpty() || busy_.contains(from)) return;
    launch(this, handle(from, accept));
}

// The id is taken by value because the coroutine outlives its caller, and a reload replaces the
// records it was read from.
QCoro::Task<> FriendRequestsPage::handle(QString fromUserID, bool accept) {
    Alive alive(this);
    // QCoro tasks start running when called, so the id is in the set before answer() returns and a
    // second press finds it there.
    busy_.insert(fromUserID);
    rebuild();
    auto& friends = chats::im().client().friendshipManager();
    // C++ allows no await inside a catch block, so this flag carries the outcome out to the code
    // that reloads.
    bool done = false;
    try {
        if (accept) {
            auto call = friends.acceptFriendApplication(fromUserID.toStdString());
            co_await std::move(call);
        } else {
            auto call = friends.refuseFriendApplication(fromUserID.toStdString());
            co_await std::move(call);
        }
        done = true;
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    // The row itself stays marked busy until the next rebuild, so its buttons do not react while
    // the reload is under way.
    busy_.remove(fromUserID);
    // A refused answer leaves the list as it was; only a done one reloads it.
    if (!done) {
        rebuild();
        co_return;
    }
    auto reload = load();
    co_await std::move(reload);
}

BlacklistPage::BlacklistPage(QWidget* parent) : ListPage(t("blacklist.title"), parent) {
    setObjectName("blacklistPage");
    connect(list(), &PersonList::buttonClicked, this, [this](int row, int) { remove(row); });
    launch(this, load());
}

QCoro::Task<> BlacklistPage::load() {
    Alive alive(this);
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    if (!alive) co_return;
    try {
        auto fetching = im.client().friendshipManager().getBlacklist();
        const Json list = co_await std::move(fetching);
        if (!alive) co_return;
        // Cleared only once the reply is here, so a failed fetch keeps the earlier entries.
        entries_.clear();
        if (list.is_array())
            for (const Json& e : list)
                if (e.is_object()) entries_.push_back(e);
    } catch (...) {
    }
    if (!alive) co_return;
    loaded_ = true;
    rebuild();
}

void BlacklistPage::rebuild() {
    std::vector<PersonItem> items;
    for (const Json& e : entries_) {
        PersonItem it;
        // remove() reads the id with the same function, so the busy mark and the user to unblock
        // agree even for entries that carry only userID.
        it.id = contacts_tab::blockedUserID(e);
        it.title = requestText(e, "nickname");
        it.faceURL = requestText(e, "faceURL");
        it.busy = busy_.contains(it.id);
        it.buttons = {{t("app.contacts.blacklistPage.remove"), false}};
        items.push_back(std::move(it));
    }
    if (entries_.empty()) items.push_back({.kind = PersonItem::note, .id = "center", .title = t("blacklist.empty")});
    list()->setItems(std::move(items));
    showLoading(!loaded_);
}

void BlacklistPage::remove(int row) {
    if (row < 0 || row >= int(entries_.size())) return;
    const QString id = contacts_tab::blockedUserID(entries_[size_t(row)]);
    if (id.isEmpty() || busy_.contains(id)) return;
    launch(this, unblock(id));
}

// Follows the same steps as FriendRequestsPage::handle: mark busy, call, then reload on success or
// redraw on failure.
QCoro::Task<> BlacklistPage::unblock(QString userID) {
    Alive alive(this);
    busy_.insert(userID);
    rebuild();
    bool done = false;
    try {
        auto call = chats::im().client().friendshipManager().removeBlacklist(userID.toStdString());
        co_await std::move(call);
        done = true;
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    busy_.remove(userID);
    if (!done) {
        rebuild();
        co_return;
    }
    auto reload = load();
    co_await std::move(reload);
}

}  // namespace fenk::ui::contacts

#include "moc_friend_requests_page.cpp"
