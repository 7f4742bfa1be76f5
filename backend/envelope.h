#pragma once
// Replies of the account interface: {errCode, errMsg, data}.
#include "backend/http_types.h"

namespace fenk::backend::envelope {

inline HttpReply ok(const Json& data = Json::object(), const Json& extra = Json::object()) {
    Json body = {{"errCode", 0}, {"errMsg", ""}, {"data", data}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return HttpReply::json(body);
}

// Any answer: the code, its message and the data (an empty object by default).
inline HttpReply reply(int code, const std::string& message, const Json& data = Json::object()) {
    return HttpReply::json({{"errCode", code}, {"errMsg", message}, {"data", data}});
}

inline HttpReply fail(int code, const std::string& message, const Json& data = nullptr) {
    return HttpReply::json({{"errCode", code}, {"errMsg", message}, {"data", data}});
}

}  // namespace fenk::backend::envelope
