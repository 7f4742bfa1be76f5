#pragma once
// A failed IM client call. code is the IM core's error number in decimal text
// (e.g. "1004"), "desktop" for a failure inside the in-process bridge,
// "notImplemented" when nothing answers the method, "decode" when the core's
// result cannot be read as the record the call returns.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace fenk::imsdk {

class ImError : public std::runtime_error {
public:
    ImError(std::string code, std::string message)
        : std::runtime_error(code + ": " + message),
          code_(std::move(code)),
          message_(std::move(message)) {}

    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    bool notImplemented() const { return code_ == "notImplemented"; }
    // The core's error number, when the code is one.
    std::optional<int64_t> coreCode() const;

private:
    std::string code_;
    std::string message_;
};

}  // namespace fenk::imsdk
