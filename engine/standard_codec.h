#pragma once
// The standard binary message codec: values, method calls and the three reply
// forms (success envelope, error envelope, empty reply).
//
// Wire format: one type byte, then the payload, little-endian.
//   0 null, 1 true, 2 false, 3 int32, 4 int64, 6 float64 (aligned to 8),
//   7 string (size, UTF-8), 8 uint8 list (size, bytes), 9 int32 list (size,
//   aligned to 4), 10 int64 list (size, aligned to 8), 11 float64 list (size,
//   aligned to 8), 12 list (size, values), 13 map (size, key/value pairs).
//   Sizes: < 254 in one byte; 254 then uint16; 255 then uint32.
//   Alignment pads with zero bytes, counted from the start of the message.
// Method call: method name (a string value) then the arguments value.
// Replies: success = byte 0 + value; error = byte 1 + code (string) + message
// (string or null) + details (value); an empty reply (no bytes) means the
// method is not implemented.
//
// Decoding never reads past the input; malformed, truncated or over-long
// input throws CodecError with the offset and what was wrong.
#include "engine/value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <stdexcept>
#include <string>

namespace fenk {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    std::string method;
    Value arguments;
};

// Error reply of a method: code, optional message, details value.
struct MethodError {
    std::string code;
    std::optional<std::string> message;
    Value details;
    friend bool operator==(const MethodError&, const MethodError&) = default;
};

// A decoded reply envelope.
struct Envelope {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    Value value;        // Success
    MethodError error;  // Error
};

namespace codec {

// Values.
QByteArray encode(const Value& value);
// Appends the encoding of value to out (alignment counts from out's start).
void encodeInto(QByteArray& out, const Value& value);
// Decodes exactly one value; trailing bytes are an error.
Value decode(QByteArrayView bytes);

// Method calls.
QByteArray encodeMethodCall(std::string_view method, const Value& arguments);
MethodCall decodeMethodCall(QByteArrayView bytes);

// Replies.
QByteArray encodeSuccess(const Value& result);
QByteArray encodeError(std::string_view code,
                       const std::optional<std::string>& message = std::nullopt,
                       const Value& details = {});
inline QByteArray encodeNotImplemented() {
    return {};
}
// Empty input decodes as NotImplemented.
Envelope decodeEnvelope(QByteArrayView bytes);

// Deepest nesting of lists and maps accepted when decoding.
constexpr int kMaxDepth = 512;

}  // namespace codec
}  // namespace fenk
