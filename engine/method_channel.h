#pragma once
// Method calls over a named binary channel, encoded with the standard codec.
//
// invokeMethod() never throws for an answer: it yields a MethodResult that is
// a value, an error (code, message, details) or not-implemented (nobody
// answers the channel or the method). call() is the throwing form for code
// that only wants the value: MethodChannelError on an error reply,
// MissingPluginException when not implemented. A reply that cannot be decoded
// throws CodecError from both.
#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"
#include "engine/value.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>

namespace fenk {

class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    MethodResult() : kind_(Kind::NotImplemented) {}
    static MethodResult success(Value value = {});
    static MethodResult error(std::string code, std::optional<std::string> message = std::nullopt,
                              Value details = {});
    static MethodResult notImplemented() { return {}; }

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::Success; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }

    const Value& value() const { return value_; }  // null unless success
    Value takeValue() { return std::move(value_); }
    const MethodError& error() const { return error_; }  // empty unless error

    QByteArray encode() const;                         // the reply envelope
    static MethodResult decode(QByteArrayView reply);  // throws CodecError

private:
    Kind kind_;
    Value value_;
    MethodError error_;
};

// An error reply, thrown by MethodChannel::call().
class MethodChannelError : public std::runtime_error {
public:
    explicit MethodChannelError(MethodError error);
    const MethodError& error() const { return error_; }
    const std::string& code() const { return error_.code; }

private:
    MethodError error_;
};

// Nobody implements the method, thrown by MethodChannel::call().
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString& channel, const std::string& method);
};

class MethodChannel {
public:
    // Async handler: the reply is sent when the task finishes. An exception
    // escaping a handler becomes an error reply with code "error".
    using Handler = std::function<QCoro::Task<MethodResult>(MethodCall call)>;
    // Immediate handler.
    using SyncHandler = std::function<MethodResult(const MethodCall& call)>;

    explicit MethodChannel(QString name, BinaryMessenger* messenger = &BinaryMessenger::I());

    const QString& name() const { return name_; }
    BinaryMessenger* messenger() const { return messenger_; }

    QCoro::Task<MethodResult> invokeMethod(std::string method, Value arguments = {}) const;
    QCoro::Task<Value> call(std::string method, Value arguments = {}) const;

    // Registers on the messenger; the registration outlives this object.
    // A null handler removes it. A call that cannot be decoded is answered
    // with the error code "malformed-call".
    void setMethodCallHandler(Handler handler) const;
    void setMethodCallHandler(SyncHandler handler) const;
    void setMethodCallHandler(std::nullptr_t) const;

private:
    QString name_;
    BinaryMessenger* messenger_;
};

}  // namespace fenk
