/*
 * Answers yes-or-no questions about channels, bots and blacklists from JSON records passed in by
 * the caller, and rewrites the channel mark in a client's "ex" text. The functions hold no state
 * and can be called in any order. Absent or wrongly shaped tables count as "no such entry", so
 * such data refuses and blocks nobody.
 */
#include "backend/groups/group_rights.h"

namespace fenk::backend::group_rights {

namespace {

bool listHolds(const Json& list, const std::string& id) {
    if (!list.is_array()) return false;
    for (const Json& v : list)
        if (v.is_string() && v.get<std::string>() == id) return true;
    return false;
}

// The pointer leads into the object passed in and is valid only as long as that object is
// unchanged; null stands for a missing key or a non-object.
const Json* member(const Json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

}  // namespace

bool isChannel(const Json& group) {
    const Json* ex = member(group, "ex");
    if (!ex || !ex->is_string()) return false;
    const Json parsed = Json::parse(ex->get<std::string>(), nullptr, false);
    // Only boolean true marks a channel; 1 or the text "true" does not.
    return parsed.is_object() && parsed.value("channel", Json()) == true;
}

std::string exWithChannelMark(const std::string& clientEx, bool channel) {
    Json parsed = Json::parse(clientEx, nullptr, false);
    // Text that is no JSON object cannot carry the mark. It is returned as sent for an ordinary
    // group and replaced as a whole for a channel.
    if (!parsed.is_object()) {
        if (!channel) return clientEx;
        return Json{{"channel", true}}.dump();
    }
    const auto it = parsed.find("channel");
    if (channel) {
        if (it != parsed.end() && *it == true) return clientEx;
        parsed["channel"] = true;
        return parsed.dump();
    }
    if (it == parsed.end()) return clientEx;
    // The key goes whatever its value: {"a":1,"channel":true} becomes {"a":1}. Text that needs a
    // change is written anew, so its spacing may differ from what was sent.
    parsed.erase(it);
    return parsed.dump();
}

bool mayPostInChannel(int role) {
    return role >= 60;
}

bool botRefusesGroups(const Json& data, const QString& userID) {
    const Json* bots = member(data, "bots");
    if (!bots || !bots->is_array()) return false;
    const std::string id = userID.toStdString();
    for (const Json& b : *bots)
        if (b.is_object() && b.value("id", Json()) == id) return b.value("noGroups", Json()) == true;
    return false;
}

QString firstGroupShyBot(const Json& data, const QStringList& users) {
    for (const QString& u : users)
        if (botRefusesGroups(data, u)) return u;
    return {};
}

bool blockedEitherWay(const Json& data, const QString& a, const QString& b) {
    const Json* blacks = member(data, "blacks");
    if (!blacks || !blacks->is_object()) return false;
    // Held in named variables because the lookups below take pointers into them.
    const std::string as = a.toStdString(), bs = b.toStdString();
    const Json* ofA = member(*blacks, as.c_str());
    const Json* ofB = member(*blacks, bs.c_str());
    // Looks in both directions: b in a's list, or a in b's. One hit is enough.
    return (ofA && listHolds(*ofA, bs)) || (ofB && listHolds(*ofB, as));
}

}  // namespace fenk::backend::group_rights
