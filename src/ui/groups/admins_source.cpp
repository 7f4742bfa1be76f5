/*
 * Fills an AdminsSource with functions that work on groups, so the pages can run without knowing
 * where the data comes from. Member records and member pages wait for the IM client to be ready
 * and then ask its group manager; title, rights and removal go straight to the back end. Errors
 * are not caught here and reach the page that awaits the task.
 */
#include "ui/groups/admins_source.h"

#include "api/biz_api.h"
#include "im/pipeline/group_admins.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "ui/chats/chats_env.h"

namespace fenk::ui::groups {

namespace {

// The functions here take their arguments by value: a coroutine keeps such copies in its frame,
// while references could dangle once it has been suspended.
QCoro::Task<QList<GroupAdmin>> sourceAdmins(QString groupID) {
    auto loading = GroupAdmins::I().load(groupID);
    co_return co_await std::move(loading);
}

QCoro::Task<Members> sourceInfo(QString groupID, QStringList userIDs) {
    Im& im = chats::im();
    auto ready = im.untilReady();
    // Has to finish before the client is used below; a page can be opened while the connection is
    // still being set up.
    co_await std::move(ready);
    std::vector<std::string> ids;
    for (const QString& u : userIDs) ids.push_back(u.toStdString());
    auto asking = im.client().groupManager().getGroupMembersInfo(groupID.toStdString(), ids);
    co_return co_await std::move(asking);
}

QCoro::Task<Members> sourceMembers(QString groupID, QString query, int offset) {
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    auto& groups = im.client().groupManager();
    // An empty query lists the group, any other searches it. Both use the same offset and page
    // size, so with offset 100 either call asks for up to 100 members from there on.
    if (query.isEmpty()) {
        auto listing = groups.getGroupMemberList(groupID.toStdString(), 0, offset, kMembersPage);
        co_return co_await std::move(listing);
    }
    const Json search = {{"groupID", groupID.toStdString()},
                         {"keywordList", {query.toStdString()}},
                         {"isSearchUserID", false},
                         {"isSearchMemberNickname", true},
                         {"offset", offset},
                         {"count", kMembersPage}};
    auto searching = groups.searchGroupMembers(search);
    co_return co_await std::move(searching);
}

QCoro::Task<> sourcePut(QString groupID, QString userID, std::optional<AdminRights> rights, QString title) {
    // Absent rights are passed on as they are; the rights page uses that for the owner, where just
    // the title changes.
    auto putting = chats::im().biz().putGroupAdmin(groupID, userID, rights, title);
    co_await std::move(putting);
}

QCoro::Task<> sourceRemove(QString groupID, QString userID) {
    auto removing = chats::im().biz().removeGroupAdmin(groupID, userID);
    co_await std::move(removing);
}

}  // namespace

AdminsSource groupAdminsSource() {
    AdminsSource s;
    s.admins = sourceAdmins;
    s.info = sourceInfo;
    s.members = sourceMembers;
    // Read at each call, not when the source is built; without a signed-in user it gives an empty
    // string.
    s.me = [] { return chats::im().userID.get().value_or(QString()); };
    s.put = sourcePut;
    s.remove = sourceRemove;
    return s;
}

}  // namespace fenk::ui::groups
