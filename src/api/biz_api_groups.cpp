// Group and invitation endpoints.
#include "api/biz_api.h"
#include "api/biz_json.h"

namespace fenk::api {

using namespace biz_json;

namespace {
// Group ids are encoded like every other id, so one cannot reach another resource.
QString groupPath(const QString& groupID, const char* rest) {
    // Only the id is encoded. The rest is appended as it stands, so it must be a fixed Latin-1
    // text that starts with a slash: id "42" with "/admins" gives "/groups/42/admins". Callers
    // that add a further id end the text with a slash and pass that id through seg themselves.
    return QStringLiteral("/groups/") + BizApi::seg(groupID) + QLatin1String(rest);
}
}  // namespace

QCoro::Task<QList<GroupAdmin>> BizApi::getGroupAdmins(QString groupID) {
    auto job = _req("GET", groupPath(groupID, "/admins"));
    const Json reply = co_await job;
    QList<GroupAdmin> out;
    for (const Json& item : objectList(needObject(reply), "admins"))
        out.append(GroupAdmin::fromJson(item));
    co_return out;
}

// The user is named in the path alone, not in the body. Without rights the "rights" key is left
// out, which is different from sending a set of rights that are all off. The title is always sent,
// even when empty.
QCoro::Task<Json> BizApi::putGroupAdmin(QString groupID, QString userID,
                                        std::optional<AdminRights> rights, QString title) {
    Json body = Json::object();
    if (rights) body["rights"] = rights->toJson();
    body["title"] = sstr(title);
    return _send("PUT", groupPath(groupID, "/admins/") + seg(userID), std::move(body));
}

QCoro::Task<Json> BizApi::removeGroupAdmin(QString groupID, QString userID) {
    return _req("DELETE", groupPath(groupID, "/admins/") + seg(userID));
}

QCoro::Task<bool> BizApi::getGroupMembersPin(QString groupID) {
    auto job = _req("GET", groupPath(groupID, "/pin-setting"));
    const Json reply = co_await job;
    // Reads the same "membersPin" key that setGroupMembersPin writes, so the two names must change
    // together. The history and public pairs below follow the same pattern with "hidden" and
    // "public".
    co_return flag(needObject(reply), "membersPin");
}

QCoro::Task<Json> BizApi::setGroupMembersPin(QString groupID, bool on) {
    return _send("PUT", groupPath(groupID, "/pin-setting"), {{"membersPin", on}});
}

QCoro::Task<bool> BizApi::getGroupHistoryHidden(QString groupID) {
    auto job = _req("GET", groupPath(groupID, "/history"));
    const Json reply = co_await job;
    co_return flag(needObject(reply), "hidden");
}

QCoro::Task<Json> BizApi::setGroupHistoryHidden(QString groupID, bool hidden) {
    return _send("PUT", groupPath(groupID, "/history"), {{"hidden", hidden}});
}

// Shares its path and its "public" key with setGroupPublic; only the verb differs.
QCoro::Task<bool> BizApi::getGroupPublic(QString groupID) {
    auto job = _req("GET", groupPath(groupID, "/public"));
    const Json reply = co_await job;
    co_return flag(needObject(reply), "public");
}

QCoro::Task<Json> BizApi::setGroupPublic(QString groupID, bool isPublic) {
    return _send("PUT", groupPath(groupID, "/public"), {{"public", isPublic}});
}

QCoro::Task<QList<Json>> BizApi::searchPublicGroups(QString text) {
    // The offset is fixed at 0, so this returns the first page of matches and has no way to ask
    // for more.
    auto job = _req("GET", "/groups/public?q=" + q(text) + "&offset=0");
    const Json reply = co_await job;
    QList<Json> out;
    // Each item is copied out, because reply is destroyed when the coroutine ends. The items stay
    // raw JSON for the caller to read.
    for (const Json& item : objectList(needObject(reply), "groups")) out.append(item);
    co_return out;
}

// The group's id is used under "/channels/", not "/groups/", so groupPath doesn't fit here and the
// id is encoded directly.
QCoro::Task<Json> BizApi::convertToChannel(QString groupID) {
    return _send("POST", "/channels/" + seg(groupID) + "/convert", Json::object());
}

QCoro::Task<Json> BizApi::createInvite(QString groupID, int hours) {
    auto job =
        _send("POST", groupPath(groupID, "/invites"), {{"expiresInHours", hours}, {"maxUses", 0}});
    const Json reply = co_await job;
    co_return needObject(reply);
}

QCoro::Task<InviteResult> BizApi::inviteToGroup(QString groupID, QStringList userIDs) {
    auto job =
        _send("POST", groupPath(groupID, "/members/invite"), {{"userIDs", textsJson(userIDs)}});
    const Json reply = co_await job;
    co_return InviteResult::fromJson(objectOrEmpty(reply));
}

// Looks an invite up with a GET, while joinByInvite posts to the same path with "/join" added.
// Showing an invite therefore doesn't go through the joining request.
QCoro::Task<InviteInfo> BizApi::getInvite(QString code) {
    auto job = _req("GET", "/invites/" + seg(code));
    const Json reply = co_await job;
    co_return InviteInfo::fromJson(needObject(reply));
}

QCoro::Task<Json> BizApi::joinByInvite(QString code) {
    auto job = _req("POST", "/invites/" + seg(code) + "/join");
    const Json reply = co_await job;
    co_return needObject(reply);
}

QCoro::Task<QList<GroupInvite>> BizApi::groupInvites() {
    auto job = _req("GET", "/me/group-invites");
    const Json reply = co_await job;
    QList<GroupInvite> out;
    for (const Json& item : list(reply, "invites"))
        if (item.is_object() && !str(item, "id").isEmpty()) out.append(GroupInvite::fromJson(item));
    co_return out;
}

QCoro::Task<QString> BizApi::acceptGroupInvite(QString id) {
    auto job = _req("POST", "/group-invites/" + seg(id) + "/accept");
    const Json reply = co_await job;
    // The argument is the invitation's id, not the group's. The group id comes from the reply, and
    // that is what a caller needs to open the group.
    co_return str(reply, "groupID");
}

QCoro::Task<Json> BizApi::declineGroupInvite(QString id) {
    return _req("POST", "/group-invites/" + seg(id) + "/decline");
}

}  // namespace fenk::api
