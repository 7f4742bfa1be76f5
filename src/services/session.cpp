/*
 * Turns a Session into JSON and back and makes changed copies, which SessionStore uses to save its
 * account list and replace entries in it.
 */
#include "services/session_store.h"

#include <stdexcept>

namespace fenk {
namespace {

QString textField(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (!it->is_string())
        throw std::invalid_argument(std::string("Session: ") + key + " is not text");
    return qstr(it->get<std::string>());
}

}  // namespace

// A missing or non-text userID gives nullopt, which SessionStore::loadSaved skips. A wrong kind in
// another field throws from textField and ends that loop: {"userID":"7","account":5} throws.
std::optional<Session> Session::fromJson(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    auto id = v.find("userID");
    if (id == v.end() || !id->is_string()) return std::nullopt;
    Session s;
    s.userID = qstr(id->get<std::string>());
    s.imToken = textField(v, "imToken");
    s.chatToken = textField(v, "chatToken");
    s.account = textField(v, "account");
    s.nickname = textField(v, "nickname");
    s.faceURL = textField(v, "faceURL");
    return s;
}

Json Session::toJson() const {
    return Json{{"userID", sstr(userID)},       {"imToken", sstr(imToken)},
                {"chatToken", sstr(chatToken)}, {"account", sstr(account)},
                {"nickname", sstr(nickname)},   {"faceURL", sstr(faceURL)}};
}

Session Session::copyWith(const Changes& c) const {
    Session s = *this;
    // A given but empty text still overwrites, which is how forgetToken blanks both tokens; only
    // nullopt keeps the old value.
    if (c.imToken) s.imToken = *c.imToken;
    if (c.chatToken) s.chatToken = *c.chatToken;
    if (c.account) s.account = *c.account;
    if (c.nickname) s.nickname = *c.nickname;
    if (c.faceURL) s.faceURL = *c.faceURL;
    return s;
}

}  // namespace fenk
