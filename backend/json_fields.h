#pragma once
// Reading members of a request body.
#include "backend/http_types.h"

#include <QString>

namespace fenk::backend {

// A text member, or the empty text when absent or not a text.
inline QString textField(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

}  // namespace fenk::backend
