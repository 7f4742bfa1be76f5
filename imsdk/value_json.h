#pragma once
// Channel values to JSON and back, with the rules the IM channel needs:
// maps need text keys, numbers must be finite, typed lists become arrays.
#include "engine/value.h"
#include "util/json.h"

#include <stdexcept>
#include <string>

namespace fenk::imsdk {

// A value JSON cannot encode (a map key that is not text, NaN or infinity).
class JsonEncodeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws JsonEncodeError.
Json valueToJson(const Value& value);
Value jsonToValue(const Json& json);

// The text form of a value: a text stays, null is "", booleans "true"/"false",
// numbers in decimal, lists and maps as JSON.
std::string textForm(const Value& value);

}  // namespace fenk::imsdk
