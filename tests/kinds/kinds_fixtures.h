/*
 * Builds sample text and custom messages, attaches extra fields to them and looks up translated
 * texts, so that tests compare against i18n keys rather than fixed wording.
 */
#pragma once
// Message records as the IM core gives them, for the message-kind tests.
#include "services/i18n.h"
#include "util/json.h"

#include <QString>
#include <string>

namespace fenk::test {

inline Json textMsg(const std::string& text, const std::string& from = "b",
                    const std::string& to = "a") {
    return Json{{"clientMsgID", "m-" + text},
                {"sessionType", 1},
                {"sendID", from},
                {"recvID", to},
                {"contentType", 101},
                {"status", 2},
                {"textElem", {{"content", text}}}};
}

// The data goes in as dumped text, not as a nested object, so code under test has to parse it.
inline Json customMsg(const Json& data, const std::string& from = "b",
                      const std::string& to = "a") {
    return Json{{"clientMsgID", "c1"},
                {"sessionType", 1},
                {"sendID", from},
                {"recvID", to},
                {"senderNickname", "Bea"},
                {"contentType", 110},
                {"status", 2},
                {"customElem", {{"data", data.dump()}}}};
}

// Takes the message by value, so the caller's record stays as it was and can be reused in several
// cases.
inline Json withEx(Json m, const Json& ex) {
    m["ex"] = ex.dump();
    return m;
}

inline QString tr(const char* key, const QVariantMap& params = {}) {
    return i18n::t(QString::fromLatin1(key), params);
}

}  // namespace fenk::test
