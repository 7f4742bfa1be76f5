/*
 * Encodes method calls and their results for a binary channel and decodes them at the other end.
 * On the calling side, invokeMethod sends the encoded call and decodes the reply into a
 * MethodResult, which call turns into a value or an exception. On the answering side,
 * setMethodCallHandler registers a wrapper that decodes the call, runs the handler and encodes its
 * result. Codec errors in the call or the result, and exceptions from the handler, become error
 * replies.
 */
#include "engine/method_channel.h"

#include <QDebug>

namespace fenk {

MethodResult MethodResult::success(Value value) {
    MethodResult r;
    r.kind_ = Kind::Success;
    r.value_ = std::move(value);
    return r;
}

MethodResult MethodResult::error(std::string code, std::optional<std::string> message,
                                 Value details) {
    MethodResult r;
    r.kind_ = Kind::Error;
    r.error_ = MethodError{std::move(code), std::move(message), std::move(details)};
    return r;
}

QByteArray MethodResult::encode() const {
    switch (kind_) {
        case Kind::Success:
            return codec::encodeSuccess(value_);
        case Kind::Error:
            return codec::encodeError(error_.code, error_.message, error_.details);
        case Kind::NotImplemented:
            break;
    }
    return codec::encodeNotImplemented();
}

MethodResult MethodResult::decode(QByteArrayView reply) {
    Envelope env = codec::decodeEnvelope(reply);
    // Starts as NotImplemented, so that case needs no assignment below.
    MethodResult r;
    switch (env.kind) {
        case Envelope::Kind::Success:
            r.kind_ = Kind::Success;
            r.value_ = std::move(env.value);
            break;
        case Envelope::Kind::Error:
            r.kind_ = Kind::Error;
            r.error_ = std::move(env.error);
            break;
        case Envelope::Kind::NotImplemented:
            break;
    }
    return r;
}

namespace {
std::string describe(const MethodError& e) {
    std::string s = "method error " + e.code;
    if (e.message) s += ": " + *e.message;
    return s;
}
}  // namespace

// The base class is initialised first, so describe reads the error before it is moved into error_.
MethodChannelError::MethodChannelError(MethodError error)
    : std::runtime_error(describe(error)), error_(std::move(error)) {}

MissingPluginException::MissingPluginException(const QString& channel, const std::string& method)
    : std::runtime_error("no implementation found for method " + method + " on channel " +
                         channel.toStdString()) {}

MethodChannel::MethodChannel(QString name, BinaryMessenger* messenger)
    : name_(std::move(name)), messenger_(messenger) {}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(std::string method, Value arguments) const {
    // Members are read here, before the coroutine suspends, and not after it, so the channel
    // object need not outlive the wait.
    QByteArray reply = co_await messenger_->send(name_, codec::encodeMethodCall(method, arguments));
    co_return MethodResult::decode(reply);
}

QCoro::Task<Value> MethodChannel::call(std::string method, Value arguments) const {
    // Copies name_ first: the channel object may be gone by the time the reply comes.
    QString channel = name_;
    MethodResult r = co_await invokeMethod(method, std::move(arguments));
    // Both checks come before takeValue, as only a success carries a value. A successful null is
    // returned as a value, not taken for a missing method.
    if (r.isError()) throw MethodChannelError(r.error());
    if (r.isNotImplemented()) throw MissingPluginException(channel, method);
    co_return r.takeValue();
}

namespace {

// Rethrows to sort the exception by type. The order matters: MethodChannelError is also a
// std::exception, and catching it first keeps its code, message and details. If a call() inside a
// handler fails with code "busy", the reply carries "busy" too, while a plain runtime_error gives
// code "error" with its what() text.
MethodResult errorFromException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const MethodChannelError& err) {
        return MethodResult::error(err.error().code, err.error().message, err.error().details);
    } catch (const std::exception& err) {
        return MethodResult::error("error", std::string(err.what()));
    } catch (...) {
        return MethodResult::error("error", std::string("unknown exception"));
    }
}

// A result the codec refuses (text that is not UTF-8, nesting too deep) is
// answered as an error instead of escaping the handler.
QByteArray encodeAnswer(const MethodResult& result) {
    try {
        return result.encode();
    } catch (const CodecError& e) {
        return MethodResult::error("unencodable-result", std::string(e.what())).encode();
    }
}

// Decodes the call, or answers "malformed-call" and yields nothing.
std::optional<MethodCall> decodeOrAnswer(const QByteArray& message, const BinaryReply& reply) {
    try {
        return codec::decodeMethodCall(message);
    } catch (const CodecError& e) {
        reply(MethodResult::error("malformed-call", std::string(e.what())).encode());
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        // A call too big for the memory at hand is refused like a malformed one.
        reply(MethodResult::error("malformed-call", std::string("out of memory decoding the call"))
                  .encode());
        return std::nullopt;
    }
}

// The parameters live in the coroutine frame, so the shared handler stays alive across the wait
// even if the channel gets another handler meanwhile. A handler that is a coroutine lambda needs
// this, because its captures sit in the handler object.
QCoro::Task<> runAsync(std::shared_ptr<const MethodChannel::Handler> handler, MethodCall call,
                       BinaryReply reply) {
    MethodResult result;
    try {
        result = co_await (*handler)(std::move(call));
    } catch (...) {
        result = errorFromException(std::current_exception());
    }
    reply(encodeAnswer(result));
}

}  // namespace

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!handler) {
        messenger_->setHandler(name_, nullptr);
        return;
    }
    auto shared = std::make_shared<const Handler>(std::move(handler));
    // Captures the handler and not this, as the registration may outlive the channel object.
    messenger_->setHandler(name_, [shared](const QByteArray& message, BinaryReply reply) {
        std::optional<MethodCall> call = decodeOrAnswer(message, reply);
        if (!call) return;
        runAsync(shared, std::move(*call), std::move(reply));  // runs on; answers when done
    });
}

void MethodChannel::setMethodCallHandler(SyncHandler handler) const {
    if (!handler) {
        messenger_->setHandler(name_, nullptr);
        return;
    }
    messenger_->setHandler(
        name_, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
            std::optional<MethodCall> call = decodeOrAnswer(message, reply);
            if (!call) return;
            MethodResult result;
            try {
                // Runs inside deliver, so the answer is given before deliver returns.
                result = handler(*call);
            } catch (...) {
                result = errorFromException(std::current_exception());
            }
            reply(encodeAnswer(result));
        });
}

// Needed for a literal nullptr, which converts equally well to Handler and SyncHandler and would
// otherwise be ambiguous.
void MethodChannel::setMethodCallHandler(std::nullptr_t) const {
    messenger_->setHandler(name_, nullptr);
}

}  // namespace fenk
