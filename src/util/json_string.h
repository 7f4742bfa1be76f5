#pragma once
// A field that is a text only when the JSON holds a string (ids, modes,
// names): any other type reads as empty, unlike jsafe::textOf, which writes
// numbers and objects out as text.
#include "util/json_safe.h"

#include <string>

namespace fenk::jsafe {

inline std::string stringOnly(const Json& value) {
    return value.is_string() ? value.get_ref<const std::string&>() : std::string();
}

}  // namespace fenk::jsafe
