// The chat screen's side of mentions and of the toolbar layout: the member
// sheet after "@", and loading and saving the composer's toolbar per account.
#include "ui/chat/chat_page.h"

#include "im/session/im.h"
#include "ui/chat/mention_sheet.h"
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/kit/lifetime.h"

#include <QPointer>

namespace fenk::ui::chat {

namespace {

// An empty query lists the group from the start, up to 100 members. Typed text searches nicknames
// only, not user IDs, and brings at most 50.
QCoro::Task<std::vector<imsdk::ImGroupMember>> mentionMembers(Im* im, std::string groupID, QString query) {
    auto& gm = im->client().groupManager();
    if (query.isEmpty()) {
        auto all = gm.getGroupMemberList(groupID, 0, 0, 100);
        co_return co_await std::move(all);
    }
    auto found = gm.searchGroupMembers(Json{{"groupID", groupID},
                                            {"keywordList", Json::array({query.toStdString()})},
                                            {"isSearchUserID", false},
                                            {"isSearchMemberNickname", true},
                                            {"offset", 0},
                                            {"count", 50}});
    co_return co_await std::move(found);
}

// Writes the local store first and the account's preferences after it, so a failed request returns
// false but leaves the layout stored on this device. No layout is sent as a JSON null.
QCoro::Task<bool> saveToolbarFor(QPointer<Im> im, QString userID, std::optional<ToolbarLayout> layout) {
    if (!im) co_return false;
    if (SessionStore* store = im->store())
        store->setString("desktopToolbar." + userID, layout ? layout->toJsonText() : QString());
    try {
        auto put = im->biz().putPrefs(Json{{"desktopToolbar", layout ? layout->toJson() : Json(nullptr)}});
        co_await std::move(put);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// A coroutine without a wait, since the toolbar loader takes its store callback in that form.
QCoro::Task<void> storeToolbarText(Im* im, QString userID, QString text) {
    if (SessionStore* store = im->store()) store->setString("desktopToolbar." + userID, text);
    co_return;
}

QCoro::Task<Json> fetchToolbarPrefs(Im* im) {
    auto get = im->biz().getPrefs();
    co_return co_await std::move(get);
}

}  // namespace

QCoro::Task<> ChatPage::_pickMention() {
    if (!isGroup() || conv_.groupID().empty()) co_return;
    Alive alive(this);
    Im* im = &_im;
    // Copied before the wait: setConv may replace conv_ while the sheet is open, and the member
    // search must stay with the group it was opened for.
    const std::string gid = conv_.groupID();
    auto sheet = mention_sheet::showMentionSheet(
        this, me(), _myRole >= 60, [im, gid](QString q) { return mentionMembers(im, gid, std::move(q)); });
    const std::optional<MentionPick> pick = co_await std::move(sheet);
    // The page may have closed while the sheet was up, so alive is checked before any member is
    // touched. A sheet closed without a pick changes nothing.
    if (!alive || !pick) co_return;
    // The user ID is kept beside the name, because the composer's text receives the name alone.
    _mentioned.insert(pick->userID, pick->name);
    insertAtCaret(pick->name + " ");
    ++_focusTick;
    refreshComposer();
}

void ChatPage::_loadToolbar() {
    const QString user = me();
    if (user.isEmpty()) return;
    Im* im = &_im;
    // The saver outlives this screen: it holds the session weakly.
    desktop_toolbar::toolbarSaver() = [session = QPointer<Im>(im), user](std::optional<ToolbarLayout> layout) {
        return saveToolbarFor(session, user, std::move(layout));
    };
    // The saver above is renewed for each chat opened, but the layout loads once per account. The
    // mark is set before the load starts, so a second chat opened meanwhile does not start
    // another.
    if (desktop_toolbar::loadedFor() == user) return;
    desktop_toolbar::loadedFor() = user;
    const QString stored = im->store() ? im->store()->getString("desktopToolbar." + user) : QString();
    launch(this, desktop_toolbar::loadDesktopToolbar(
                     [im, user](QString text) { return storeToolbarText(im, user, std::move(text)); }, stored,
                     [im] { return fetchToolbarPrefs(im); }));
}

}  // namespace fenk::ui::chat
