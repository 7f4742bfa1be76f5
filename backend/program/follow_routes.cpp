/*
 * Keeps the list of authors each user follows and answers the follow routes from it. Reads go
 * through followsOf(), which copies the ids out of the data; setFollow() changes that copy and
 * writes the whole record back through the store. Account and block checks are made when a follow
 * is added, while the listing leaves out accounts that are gone.
 */
#include "backend/program/follow_routes.h"

#include "backend/program/local_server.h"
#include "src/util/json_safe.h"

#include <algorithm>

namespace fenk::backend::follow_routes {
namespace {

constexpr const char* kFollowKind = "noteFollows";

// The ids a user follows, oldest first (only strings are kept).
std::vector<std::string> followsOf(const Json& data, const QString& me) {
    std::vector<std::string> out;
    const Json& all = jsafe::member(data, kFollowKind);
    for (const Json& id : jsafe::list(jsafe::member(all, me.toStdString()), "users"))
        if (id.is_string()) out.push_back(id.get<std::string>());
    return out;
}

// One direction only: whether owner has blocked other. An owner without a list blocks nobody.
bool blockedBy(const Json& data, const QString& owner, const QString& other) {
    const Json& list = jsafe::member(jsafe::member(data, "blacks"), owner.toStdString());
    if (!list.is_array()) return false;
    return std::find(list.begin(), list.end(), Json(other.toStdString())) != list.end();
}

HttpReply refused(int status, const char* why) {
    return HttpReply::json({{"error", why}}, status);
}

HttpReply setFollow(LocalServer& s, const QString& me, const QString& other, bool on) {
    if (other.isEmpty() || other == me) return refused(400, "name another user");
    // Only a new follow needs these checks; unfollowing still works once the other account is gone
    // or blocked.
    if (on) {
        if (!s.accounts.byUserID(other)) return refused(404, "no such user");
        if (blockedBy(s.data, other, me) || blockedBy(s.data, me, other)) return refused(403, "blocked");
    }
    std::vector<std::string> users = followsOf(s.data, me);
    const std::string id = other.toStdString();
    const auto at = std::find(users.begin(), users.end(), id);
    // Following someone already in the list, or unfollowing someone who isn't, answers here
    // without touching the store.
    if (on == (at != users.end())) return HttpReply::json({{"following", on}});  // nothing to change
    if (on) {
        // Comes after the no-change answer, so a user at the limit can still repeat an old follow.
        if (int(users.size()) >= kMaxFollows) return refused(409, "following too many authors");
        users.push_back(id);
    } else {
        // The test above leaves only ids that were found, so the iterator is valid here.
        users.erase(at);
    }
    Json& mine = s.store.edit(kFollowKind, me.toStdString());
    mine = Json{{"users", users}};
    return HttpReply::json({{"following", on}});
}

HttpReply following(LocalServer& s, const QString& me) {
    std::vector<std::string> users = followsOf(s.data, me);
    std::reverse(users.begin(), users.end());  // the latest followed first
    Json ids = Json::array(), profiles = Json::object();
    for (const std::string& id : users) {
        const auto* account = s.accounts.byUserID(QString::fromStdString(id));
        // The id stays in the stored record, so it still counts toward kMaxFollows.
        if (!account || account->retired) continue;  // a removed account is no longer listed
        ids.push_back(id);
        profiles[id] = {{"nickname", account->nickname.toStdString()}, {"face", ""}};
    }
    return HttpReply::json({{"users", ids}, {"profiles", profiles}});
}

}  // namespace

void install(LocalServer& server) {
    // The handlers keep this pointer, so the server has to outlive its routes.
    LocalServer* s = &server;
    const QString one = QStringLiteral("/biz/moments/notes/follow/{id}");
    server.addAuthed("GET", QStringLiteral("/biz/moments/notes/following"),
                     [s](const HttpRequest&, const QString& me) { return following(*s, me); });
    // Answers from the stored list alone, so a retired account that following() leaves out can
    // still read as followed.
    server.addAuthed("GET", one, [s](const HttpRequest& r, const QString& me) {
        const auto users = followsOf(s->data, me);
        const std::string id = r.params.value(QStringLiteral("id")).toStdString();
        return HttpReply::json({{"following", std::find(users.begin(), users.end(), id) != users.end()}});
    });
    server.addAuthed("POST", one, [s](const HttpRequest& r, const QString& me) {
        return setFollow(*s, me, r.params.value(QStringLiteral("id")), true);
    });
    server.addAuthed("DELETE", one, [s](const HttpRequest& r, const QString& me) {
        return setFollow(*s, me, r.params.value(QStringLiteral("id")), false);
    });
}

}  // namespace fenk::backend::follow_routes
