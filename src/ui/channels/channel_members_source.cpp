/*
 * Builds the data source behind the member pages for a channel by taking the group source and
 * replacing two of its callbacks. The member callback pages through the back end, and the info
 * callback joins the admin list's roles with user records from the IM client. Both are coroutines
 * that take their arguments by value, so they can suspend after the caller's strings are gone.
 */
#include "ui/channels/channel_members_source.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "imsdk/im_manager.h"
#include "imsdk/user_manager.h"
#include "ui/chats/chats_env.h"

#include <QHash>

namespace fenk::ui::channel_ui {

namespace {

QCoro::Task<groups::Members> channelSourceMembers(QString channelID, QString query, int offset) {
    // The back end call takes the offset before the query, the reverse of this callback's own
    // order.
    auto listing = chats::im().biz().channelMembers(channelID, offset, query);
    co_return co_await std::move(listing);
}

// User details with the admin list's roles; 20 for everyone else.
QCoro::Task<groups::Members> channelSourceInfo(groups::AdminsSource source, QString channelID, QStringList userIDs) {
    auto listing = source.admins(channelID);
    const QList<GroupAdmin> admins = co_await std::move(listing);
    QHash<QString, qint64> roles;
    for (const GroupAdmin& a : admins) roles.insert(a.userID, a.roleLevel);
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    std::vector<std::string> ids;
    for (const QString& u : userIDs) ids.push_back(u.toStdString());
    auto asking = im.client().userManager().getUsersInfo(ids);
    const auto users = co_await std::move(asking);
    groups::Members out;
    for (const imsdk::ImUser& u : users) {
        const QString id = QString::fromStdString(u.userID());
        // A user missing from the admin list gets 20. The result follows the records the IM client
        // returned, so an id without a record adds no member.
        out.emplace_back(Json{{"groupID", channelID.toStdString()},
                              {"userID", u.userID()},
                              {"nickname", u.nickname()},
                              {"faceURL", u.faceURL()},
                              {"roleLevel", roles.value(id, 20)}});
    }
    co_return out;
}

}  // namespace

groups::AdminsSource channelMembersSource() {
    groups::AdminsSource s = groups::groupAdminsSource();
    s.isGroup = false;
    s.members = channelSourceMembers;
    // The copy is taken before info is replaced, so the lambda holds a source without itself in
    // it. It is passed on by value, which lets the coroutine outlive this lambda.
    const groups::AdminsSource base = s;
    s.info = [base](QString channelID, QStringList userIDs) {
        return channelSourceInfo(base, std::move(channelID), std::move(userIDs));
    };
    return s;
}

}  // namespace fenk::ui::channel_ui
