#pragma once
// Errors of the native IM core road.
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fenk {

// A failure the IM core reported: its error number (never 0, 64-bit, sign kept)
// and its message. The in-process channel turns it into an error envelope
// whose code is the number in decimal text.
class OpenIMError : public std::exception {
public:
    OpenIMError(int64_t errCode, QString errMsg);

    int64_t errCode() const { return errCode_; }
    const QString& errMsg() const { return errMsg_; }
    // "OpenIMError(<code>, <message>)"
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int64_t errCode_;
    QString errMsg_;
    std::string what_;
};

// Any other failure on the native road: a library or export that cannot be
// loaded, the runtime API refused, "too many listeners", a malformed port
// message, an undecodable result text. The channel reports these with the
// code "desktop" and what().
class NativeAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace fenk
