// Login, logout, the user's own record, other users and client state.
#include "imcore/records.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {
namespace {

// Moves the session through kLogging to kLogged, and back to kLoggedOut with an empty ID when the
// transport refuses or the store does not open. The transport is asked first, so a refused login
// leaves the store unopened.
Outcome login(Core& core, const Json& args) {
    if (!core.inited()) return Outcome::error(kErrNotInitialised, "sdk not initialised");
    const std::string userID = textArg(args, "userID");
    if (userID.empty()) return Outcome::error(kErrArgs, "userID is empty");
    // The session ID stays as it was while logging in; the new userID takes its place only after
    // both the transport and the store have accepted it.
    core.setSession(core.selfID(), kLogging);
    core.emit(Listener::Conn, event::kConnecting, "");
    const Outcome server = core.transport().login(userID, textArg(args, "token"));
    if (server.errCode != 0) {
        core.setSession({}, kLoggedOut);
        core.emitJson(Listener::Conn, event::kConnectFailed,
                      Json{{"errCode", server.errCode}, {"errMsg", server.errMsg}});
        return server;
    }
    std::string error;
    // The store is opened for this one user, so it has to be open before the user record below can
    // be looked up or seeded.
    if (!core.store().open(jsafe::text(core.config(), "dataDir"), userID, error)) {
        core.setSession({}, kLoggedOut);
        return Outcome::error(kErrStore, error);
    }
    // Seeds a first record with the user ID as nickname. An existing record is left alone, so a
    // later login does not undo what setSelfInfo saved.
    if (!core.store().get(kind::kUser, userID)) {
        core.store().put(kind::kUser, userID,
                         Json{{"userID", userID},
                              {"nickname", userID},
                              {"faceURL", ""},
                              {"ex", ""},
                              {"createTime", nowMs()},
                              {"globalRecvMsgOpt", 0}});
    }
    core.setSession(userID, kLogged);
    // Needs the open store and the new session ID, and runs before the success event, so the app
    // does not hear of the login while old sends are still unsettled.
    failLeftoverSends(core);
    core.emit(Listener::Conn, event::kConnectSuccess, "");
    // Both sync events go out back to back with no work between them, so a listener that waits for
    // the pair gets its finish at once.
    core.emitJson(Listener::Conversation, event::kSyncServerStart, Json{{"reinstalled", false}});
    core.emitJson(Listener::Conversation, event::kSyncServerFinish, Json{{"reinstalled", false}});
    return Outcome::ok();
}

// The session is cleared last, after the transport has logged out and the store is closed. Without
// a login nothing is touched and needLogin's error goes back.
Outcome logout(Core& core, const Json&) {
    if (auto e = needLogin(core)) return *e;
    core.transport().logout();
    core.store().close();
    core.setSession({}, kLoggedOut);
    return Outcome::ok();
}

Outcome selfInfo(Core& core, const Json&) {
    if (auto e = needLogin(core)) return *e;
    return Outcome::okJson(userRecord(core, core.selfID()));
}

Outcome setSelfInfo(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json req = jsonArg(args, "request");
    if (!req.is_object()) return Outcome::error(kErrArgs, "request is not a JSON object");
    Json self = userRecord(core, core.selfID());
    // Just these four fields can change, and a missing or null one keeps its stored value. A
    // request of {"nickname": "Ann", "faceURL": null, "userID": "x"} changes the nickname alone.
    for (const char* field : {"nickname", "faceURL", "ex", "globalRecvMsgOpt"})
        if (req.contains(field) && !req[field].is_null()) self[field] = req[field];
    core.store().put(kind::kUser, core.selfID(), self);
    core.emitJson(Listener::User, event::kSelfInfoUpdated, self);
    return Outcome::ok();
}

// Answers from the local store without asking the server. Unknown IDs and entries that are not
// strings are dropped, so the result can be shorter than the request; a userIDList that is no
// array gives an empty list, not an error.
Outcome usersInfo(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json ids = jsonArg(args, "userIDList");
    Json out = Json::array();
    if (ids.is_array())
        for (const auto& id : ids)
            if (id.is_string())
                if (auto u = core.store().get(kind::kUser, id.get<std::string>()))
                    out.push_back(*u);
    return Outcome::okJson(out);
}

// The status is a fixed 0 with no platforms, whatever the user. The same record serves as
// userStatus's answer and as what subscribe stores.
Json statusOf(const std::string& userID) {
    return Json{{"userID", userID}, {"status", 0}, {"platformIDs", Json::array()}};
}

Outcome userStatus(Core& core, const Json& args) {
    if (auto e = needLogin(core)) return *e;
    const Json ids = jsonArg(args, "userIDs");
    Json out = Json::array();
    if (ids.is_array())
        for (const auto& id : ids)
            if (id.is_string()) out.push_back(statusOf(id.get<std::string>()));
    return Outcome::okJson(out);
}

// Both directions build the same "sub:" key, so unsubscribing finds what subscribing stored.
// Subscribing answers with userStatus over the same arguments, unsubscribing with a plain ok.
Outcome subscribe(Core& core, const Json& args, bool on) {
    if (auto e = needLogin(core)) return *e;
    const Json ids = jsonArg(args, "userIDs");
    if (!ids.is_array()) return Outcome::error(kErrArgs, "userIDs is not a JSON array");
    for (const auto& id : ids) {
        if (!id.is_string()) continue;
        const std::string key = "sub:" + id.get<std::string>();
        if (on)
            core.store().put("subscription", key, statusOf(id.get<std::string>()));
        else
            core.store().remove("subscription", key);
    }
    return on ? userStatus(core, args) : Outcome::ok();
}

Outcome subscribed(Core& core, const Json&) {
    if (auto e = needLogin(core)) return *e;
    Json out = Json::array();
    for (auto& s : core.store().list("subscription")) out.push_back(s);
    return Outcome::okJson(out);
}

Outcome uploadFile(Core& core, const Json& args) {
    const Json req = jsonArg(args, "request");
    if (!req.is_object()) return Outcome::error(kErrArgs, "request is not a JSON object");
    const std::string name = jsafe::text(req, "name", std::string("file"));
    if (core.transport().remote()) {
        // The link and the ID are fetched before the lock is released for the transfer. The
        // progress callback holds its own copy of the ID but only a reference to core, which
        // therefore has to outlive the upload.
        auto link = core.link();
        const std::string id = jsafe::text(req, "id");
        return core.unlocked([&] {
            return link->upload(jsafe::text(req, "filePath"), name, [&core, id](int p) {
                core.emitJson(Listener::Upload, 0, Json{{"id", id}, {"progress", p}});
            });
        });
    }
    // Without a remote transport no file is read: progress jumps from 30 to 100 and the answer is
    // a generated URL that ends in the given name.
    for (int p : {30, 100})
        core.emitJson(Listener::Upload, 0,
                      Json{{"id", jsafe::text(req, "id")}, {"progress", p}});
    return Outcome::okJson(Json{{"url", "https://objects.invalid/" + randomHex(16) + "/" + name}});
}

// The lambda runs during static initialisation and the bool exists to trigger it. A new handler in
// this group has to be added here to be reachable by name.
const bool sessionHandlersRegistered = [] {
    Core::addHandler("im_login", login);
    Core::addHandler("im_logout", logout);
    Core::addHandler("get_self_user_info", selfInfo);
    Core::addHandler("set_self_info", setSelfInfo);
    Core::addHandler("get_users_info", usersInfo);
    Core::addHandler("get_user_status", userStatus);
    Core::addHandler("subscribe_users_status",
                     [](Core& c, const Json& a) { return subscribe(c, a, true); });
    Core::addHandler("unsubscribe_users_status",
                     [](Core& c, const Json& a) { return subscribe(c, a, false); });
    Core::addHandler("get_subscribe_users_status", subscribed);
    Core::addHandler("upload_file", uploadFile);
    return true;
}();

}  // namespace
}  // namespace fenk::imcore
