#pragma once
// How the outbox classes a send error: a refusal by the server, a connection
// that is not there, a message the IM core already holds, or anything else.
// Only IM client errors (imsdk::ImError with the core's number as its code)
// have a class.
#include "imsdk/im_types.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace fenk::outbox {

// The message's account is no longer the active one: it must not be sent by
// whoever is signed in now. reason() is the text the chat shows.
class AccountChanged : public std::runtime_error {
public:
    AccountChanged();
    QString reason() const;
};

// The core's number of an IM client error, when its code is one.
std::optional<qint64> codeOf(const std::exception_ptr& error);

// 1000..9999 or 20000 and above: the server refused the message.
bool isRefusal(const std::exception_ptr& error);
// 10000, 10001, 10003, 10004: no connection (the outbox also counts every
// error as offline while it is offline itself).
bool isOfflineCode(const std::exception_ptr& error);
// Code "10204" exactly: the core already holds a message with this id.
bool isRepeated(const std::exception_ptr& error);
// Pictures, voice, video and files (102..105) upload before they send.
bool isUploadMessage(const imsdk::ImMessage& message);
// The reason a failed message shows: the server's trimmed text for a
// refusal (none when blank), the account text for AccountChanged, else none.
std::optional<QString> failReasonOf(const std::exception_ptr& error);

}  // namespace fenk::outbox
