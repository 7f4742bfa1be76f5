#pragma once
// Reading and answering relay frames.
#include "backend/envelope.h"

#include <QString>

namespace fenk::backend::relay_json {

// A text member, or the empty text when absent or not a text.
inline QString text(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

// The body of a reply frame.
inline Json reply(int code, const std::string& message, const Json& data = Json::object()) {
    return {{"errCode", code}, {"errMsg", message}, {"data", data}};
}

}  // namespace fenk::backend::relay_json
