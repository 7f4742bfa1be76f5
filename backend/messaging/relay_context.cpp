/*
 * Gives the relay's parts one way to read and repair the shared JSON in data: object() and array()
 * hand out references into it, replacing a member of the wrong kind with an empty one, while
 * profile() lays saved fields over the account's record. profile() copes with a null data;
 * object(), array() and prepare() need it set first.
 */
#include "backend/messaging/relay_context.h"

namespace fenk::backend {

Json RelayContext::profile(const QString& userID) const {
    auto* a = accounts.byUserID(userID);
    if (!a) return Json();
    Json p = {{"userID", userID.toStdString()},
              {"nickname", a->nickname.toStdString()},
              {"faceURL", ""},
              {"ex", ""}};
    const Json* all = data ? data : nullptr;
    const auto profiles = all ? all->find("profiles") : Json::const_iterator();
    if (all && profiles != all->end() && profiles->is_object()) {
        const Json saved = profiles->value(userID.toStdString(), Json::object());
        // Only text fields replace the defaults: a saved {"nickname": "Bo", "ex": 5} changes the
        // nickname and leaves "ex" empty.
        if (saved.is_object())
            for (const char* k : {"nickname", "faceURL", "ex"})
                if (saved.contains(k) && saved[k].is_string()) p[k] = saved[k];
    }
    return p;
}

void RelayContext::prepare() {
    for (const char* key : {"blacks", "remarks", "profiles", "hidden", "prefs", "nudgePrefs"}) object(key);
    for (const char* key : {"friends", "groups", "friendRequests", "groupInvites"}) array(key);
}

Json& RelayContext::object(const char* key) {
    Json& j = (*data)[key];
    if (!j.is_object()) j = Json::object();
    return j;
}

Json& RelayContext::array(const char* key) {
    Json& j = (*data)[key];
    if (!j.is_array()) j = Json::array();
    return j;
}

QStringList relayIDs(const Json& frame, const char* key) {
    QStringList out;
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_array()) return out;
    for (const Json& id : *it)
        if (id.is_string()) out << QString::fromStdString(id.get<std::string>());
    return out;
}

}  // namespace fenk::backend
