/*
 * Serves the settings and the admin list of a group to its members. Requests pass through
 * groupAccess first, which yields the relay's own group record and the caller's role, or a
 * finished refusal. Settings, titles and rights are written straight into that record, while a
 * change of role goes through the relay as a "groupSetMember" frame. Because the relay can alter
 * its data on the way, a record pointer obtained before such a call must not be used after it.
 */
#include "backend/groups/group_routes.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

namespace fenk::backend::group_routes {

namespace {

// The full set of rights this code reports and stores. putAdmin walks this list, so a name a
// client sends that is not in it is ignored.
constexpr const char* kGroupRightNames[] = {"changeInfo", "deleteMessages", "banUsers",
                                            "inviteUsers", "addAdmins",      "pinMessages"};

// The record belongs to the relay; this is a borrowed pointer for the length of one request.
struct GroupAccess {
    Json* group = nullptr;
    int role = 0;
};

// The group when the caller is in it: 404 for an unknown or dismissed group,
// 403 for a stranger.
std::variant<GroupAccess, HttpReply> groupAccess(LocalServer& server, const HttpRequest& r,
                                                 const QString& me) {
    const QString id = r.params.value("id");
    // An id longer than 200 characters is treated as unknown without being looked up.
    Json* g = id.size() > 200 ? nullptr : server.relay.groups().find(id);
    if (!g || g->value("status", 0) == 2) return routeRefusal("no such group", 404);
    const int role = RelayGroups::roleOf(*g, me);
    if (!role) return routeRefusal("not a member of the group", 403);
    return GroupAccess{g, role};
}

Json groupRightsOf(const Json& g, const QString& userID) {
    Json out = Json::object();
    // Asks the relay's rule for each name instead of copying the stored record, so the answer is
    // what the user effectively holds.
    for (const char* name : kGroupRightNames) out[name] = RelayGroups::holds(g, userID, name);
    return out;
}

// A boolean setting of the group record behind GET and PUT of one path.
void installGroupFlag(LocalServer& server, const char* path, const char* key, const char* stored) {
    LocalServer* s = &server;
    // Two names are in play: "key" is the field in the request and reply, "stored" the one in the
    // group record, as with "hidden" and "historyHidden". The handlers keep the bare pointers, so
    // callers must pass string literals or text that lives as long.
    const QString pattern = QStringLiteral("/biz/groups/{id}/") + QLatin1String(path);
    server.addAuthed("GET", pattern, [s, key, stored](const HttpRequest& r, const QString& me) {
        auto access = groupAccess(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&access)) return *reply;
        const Json& g = *std::get<GroupAccess>(access).group;
        // A setting that was not written yet, or is not a boolean, reads as false.
        return HttpReply::json({{key, g.value(stored, Json()) == true}});
    });
    server.addAuthed("PUT", pattern, [s, key, stored](const HttpRequest& r, const QString& me) {
        auto access = groupAccess(*s, r, me);
        if (auto* reply = std::get_if<HttpReply>(&access)) return *reply;
        Json& g = *std::get<GroupAccess>(access).group;
        // Reading is open to each member; writing takes this right.
        if (!RelayGroups::holds(g, me, "changeInfo"))
            return routeRefusal("changing group settings needs the changeInfo right", 403);
        const Json body = r.json();
        const auto value = body.is_object() ? body.find(key) : body.end();
        if (!body.is_object() || value == body.end() || !value->is_boolean())
            return routeRefusal("the setting must be a boolean");
        // A public group shows its history to everyone who finds it.
        if (std::string_view(stored) == "historyHidden" && g.value("public", Json()) == true)
            return routeRefusal("the history of a public group stays visible", 409);
        g[stored] = value->get<bool>();
        return HttpReply::json(Json::object());
    });
}

HttpReply listAdmins(LocalServer& server, const HttpRequest& r, const QString& me) {
    auto access = groupAccess(server, r, me);
    if (auto* reply = std::get_if<HttpReply>(&access)) return *reply;
    const Json& g = *std::get<GroupAccess>(access).group;
    Json admins = Json::array();
    // The owner comes first, followed by the admins in stored order.
    QStringList staff{bodyText(g, "owner")};
    for (const Json& id : g.value("admins", Json::array()))
        if (id.is_string()) staff << QString::fromStdString(id.get<std::string>());
    for (const QString& u : staff) {
        const int role = RelayGroups::roleOf(g, u);
        // The role is worked out afresh, so an id that is still listed but no longer ranks as
        // admin is left out.
        if (role < RelayGroups::kAdmin) continue;
        // May be null for an admin without a record; title and promoter then go out as empty
        // texts.
        const Json* record = RelayGroups::adminRecord(g, u);
        admins.push_back({{"userID", u.toStdString()},
                          {"roleLevel", role},
                          {"rights", groupRightsOf(g, u)},
                          {"title", record ? record->value("title", std::string()) : std::string()},
                          {"promotedBy", record ? record->value("promotedBy", std::string()) : std::string()}});
    }
    return HttpReply::json({{"admins", admins}});
}

// Whether me may manage the admin record of target (promote, edit, dismiss).
bool mayManageAdmin(const Json& g, const QString& me, int myRole, const QString& target) {
    // The owner passes without further checks; the rest of the function concerns admins.
    if (myRole == RelayGroups::kOwner) return true;
    if (myRole != RelayGroups::kAdmin || !RelayGroups::holds(g, me, "addAdmins")) return false;
    const int theirs = RelayGroups::roleOf(g, target);
    // An admin with addAdmins may promote a plain member.
    if (theirs == RelayGroups::kMember) return true;
    const Json* record = RelayGroups::adminRecord(g, target);
    // Another admin can be managed only by the one who promoted them. If A promoted B, then C is
    // refused even when holding addAdmins, and an admin without a record is left to the owner.
    return theirs == RelayGroups::kAdmin && record && bodyText(*record, "promotedBy") == me;
}

HttpReply refusalOfRelay(const Json& answer) {
    const int code = answer.value("errCode", 0);
    const std::string why = answer.value("errMsg", std::string("refused"));
    return routeRefusal(why.c_str(), code == relay_code::kNotFound ? 404 : code == relay_code::kMalformed ? 400 : 403);
}

// Covers promotion and editing alike: a target who is a plain member is promoted on the way, an
// admin just gets a new record. All checks come before the relay call, so a refused request
// changes nothing.
HttpReply putAdmin(LocalServer& server, const HttpRequest& r, const QString& me) {
    auto access = groupAccess(server, r, me);
    if (auto* reply = std::get_if<HttpReply>(&access)) return *reply;
    const auto [g, myRole] = std::get<GroupAccess>(access);
    const QString target = r.params.value("userID"), groupID = r.params.value("id");
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object");
    const auto titleIt = body.find("title");
    if (titleIt != body.end() && !titleIt->is_string()) return routeRefusal("title must be a text");
    const QString title = bodyText(body, "title").trimmed();
    // QString counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // takes two.
    if (title.size() > kMaxAdminTitle) return routeRefusal("the title is longer than 16 characters");
    const auto rightsIt = body.find("rights");
    if (rightsIt != body.end() && !rightsIt->is_object()) return routeRefusal("rights must be an object");
    const int theirs = RelayGroups::roleOf(*g, target);
    if (!theirs) return routeRefusal("not a member of the group", 404);
    // The owner's rights do not depend on a record, so only the title is stored here and "rights"
    // in the body has no effect.
    if (theirs == RelayGroups::kOwner) {
        if (myRole != RelayGroups::kOwner) return routeRefusal("only the owner sets the owner's title", 403);
        (*g)["adminRecords"][target.toStdString()]["title"] = title.toStdString();
        return HttpReply::json(Json::object());
    }
    // Admins cannot edit their own entry, which keeps them from changing their own rights. The
    // owner's own entry was dealt with above.
    if (target == me || !mayManageAdmin(*g, me, myRole, target))
        return routeRefusal("managing this admin needs the addAdmins right", 403);
    const Json* record = RelayGroups::adminRecord(*g, target);
    Json rights = Json::object();
    for (const char* name : kGroupRightNames) {
        // Starting values when the body names no rights: those on record, or for a new admin
        // everything except addAdmins.
        bool on = record ? record->value("rights", Json::object()).value(name, Json()) == true
                         : std::string_view(name) != "addAdmins";
        // A "rights" object replaces the whole set: a name it leaves out is switched off. Sending
        // {"banUsers": true} alone clears the other five.
        if (rightsIt != body.end()) on = rightsIt->value(name, Json()) == true;
        // Nobody grants a right it does not hold.
        if (on && !RelayGroups::holds(*g, me, name)) {
            // Asking openly for a right the caller lacks is refused; one that came from the
            // starting values is dropped quietly. A caller without banUsers can thus promote with
            // no rights given, and the new admin simply lacks banUsers.
            if (rightsIt != body.end()) return routeRefusal("cannot grant a right you do not hold", 403);
            on = false;
        }
        rights[name] = on;
    }
    // The first promoter stays on record through later edits, so an edit by the owner does not
    // take the admin away from the one who promoted them.
    const std::string promotedBy = record ? record->value("promotedBy", me.toStdString()) : me.toStdString();
    // The promotion comes before the record is written; if the relay refuses, no rights are left
    // behind for a plain member.
    if (theirs == RelayGroups::kMember) {
        const Json answer = server.relay.groupFrame(
            me, "groupSetMember",
            {{"groupID", groupID.toStdString()}, {"userID", target.toStdString()}, {"info", {{"roleLevel", 60}}}});
        if (answer.value("errCode", 0) != 0) return refusalOfRelay(answer);
    }
    // The relay may have published; find the record again.
    Json* group = server.relay.groups().find(groupID);
    if (!group) return routeRefusal("no such group", 404);
    (*group)["adminRecords"][target.toStdString()] =
        Json{{"rights", rights}, {"title", title.toStdString()}, {"promotedBy", promotedBy}};
    return HttpReply::json(Json::object());
}

HttpReply removeAdmin(LocalServer& server, const HttpRequest& r, const QString& me) {
    auto access = groupAccess(server, r, me);
    if (auto* reply = std::get_if<HttpReply>(&access)) return *reply;
    const auto [g, myRole] = std::get<GroupAccess>(access);
    const QString target = r.params.value("userID");
    // The owner and plain members both end here with 404, so the relay is asked to demote admins
    // only.
    if (RelayGroups::roleOf(*g, target) != RelayGroups::kAdmin) return routeRefusal("not an admin of the group", 404);
    if (!mayManageAdmin(*g, me, myRole, target))
        return routeRefusal("only the owner or the admin's promoter dismisses an admin", 403);
    // Dismissal is a role change back to 20, the level of a plain member; the user stays in the
    // group.
    const Json answer = server.relay.groupFrame(
        me, "groupSetMember",
        {{"groupID", r.params.value("id").toStdString()}, {"userID", target.toStdString()}, {"info", {{"roleLevel", 20}}}});
    if (answer.value("errCode", 0) != 0) return refusalOfRelay(answer);
    return HttpReply::json(Json::object());
}

}  // namespace

// The handlers keep a plain pointer to the server, which must outlive them.
void install(LocalServer& server) {
    installGroupFlag(server, "public", "public", "public");
    // The path and both names differ here: clients send "hidden" to .../history, and the record
    // keeps "historyHidden", the name the public-group check compares against.
    installGroupFlag(server, "history", "hidden", "historyHidden");
    installGroupFlag(server, "pin-setting", "membersPin", "membersPin");
    LocalServer* s = &server;
    server.addAuthed("GET", QStringLiteral("/biz/groups/{id}/admins"),
                     [s](const HttpRequest& r, const QString& me) { return listAdmins(*s, r, me); });
    server.addAuthed("PUT", QStringLiteral("/biz/groups/{id}/admins/{userID}"),
                     [s](const HttpRequest& r, const QString& me) { return putAdmin(*s, r, me); });
    server.addAuthed("DELETE", QStringLiteral("/biz/groups/{id}/admins/{userID}"),
                     [s](const HttpRequest& r, const QString& me) { return removeAdmin(*s, r, me); });
}

}  // namespace fenk::backend::group_routes
