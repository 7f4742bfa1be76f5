#pragma once
// What the program's "/biz" routes answer a refused request with, and how they
// read a text member of a JSON body.
#include "backend/http_types.h"

namespace fenk::backend {

inline HttpReply routeRefusal(const char* why, int status = 400) {
    return HttpReply::json({{"error", why}}, status);
}

// The member when it is a string; "" otherwise.
inline QString bodyText(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace fenk::backend
