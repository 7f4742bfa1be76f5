/*
 * Answers the IM channel's method calls inside the process. The platform messenger passes each
 * message to a handler, which runs a detached task that decodes the call, lets the bridge handle
 * it and encodes the result or the exception as the reply. The bridge is either attached directly
 * or produced by an opener at the first call. Events travel the other way, through deliver.
 */
#include "desktop/imchannel/bridging_messenger.h"
#include "util/detach.h"

#include "imsdk/im_channel_name.h"

namespace fenk::imchannel {
namespace {

const QString kChannel = QString::fromLatin1(imsdk::kImSdkChannel);

// Runs one call to its end; the reply object answers exactly once.
QCoro::Task<> respond(QPointer<BridgingMessenger> self, QByteArray message, BinaryReply reply) {
    // The handler has just checked self, and a QCoro task starts running at once, so the pointer
    // is still valid here.
    auto answer = self->answer(std::move(message));
    reply(co_await std::move(answer));
}

}  // namespace

BridgingMessenger::BridgingMessenger(BinaryMessenger& platformSide, QObject* parent)
    : QObject(parent), platform_(&platformSide) {}

BridgingMessenger::~BridgingMessenger() {
    // The handler is removed only if this object installed one; otherwise another owner's handler
    // on the channel would be lost.
    if (platform_ && (bridge_ || open_)) platform_->setHandler(kChannel, {});
}

void BridgingMessenger::attach(OpenIMChannelBridge* bridge) {
    // Attached from inside the first call's opener: the channel's handler,
    // running now, stays as it is.
    const bool listening = bridge_ || open_;
    bridge_ = bridge;
    if (!platform_) return;
    if (!bridge) {
        // Detaching drops a waiting opener too, so a later call cannot bring the bridge back.
        open_ = {};
        platform_->setHandler(kChannel, {});
        return;
    }
    if (!listening) listen();
}

void BridgingMessenger::attachOnFirstCall(Opener open) {
    if (bridge_) return;
    // Must be read before open_ is replaced. A handler already installed reads open_ at call time,
    // so it picks up the new opener by itself.
    const bool listening = bool(open_);
    open_ = std::move(open);
    if (platform_ && !listening) listen();
}

void BridgingMessenger::listen() {
    // The platform side holds the handler and may outlive this object, hence the guarded pointer
    // instead of a plain this.
    QPointer<BridgingMessenger> self(this);
    platform_->setHandler(kChannel, [self](const QByteArray& message, BinaryReply reply) {
        if (!self) return reply(codec::encodeNotImplemented());
        fenk::detach(respond(self, message, std::move(reply)));
    });
}

void BridgingMessenger::deliver(const std::string& listener, const Value& arguments) {
    if (!platform_) return;
    // Sent to the app side; with no handler there the message is dropped.
    platform_->send(kChannel, codec::encodeMethodCall(listener, arguments), [](QByteArray) {});
}

QCoro::Task<QByteArray> BridgingMessenger::answer(QByteArray message) {
    QPointer<BridgingMessenger> self(this);
    try {
        if (!bridge_ && open_) {
            bridge_ = open_();
            // Cleared only after the opener has returned, since clearing it from inside would
            // destroy the function while it runs. A null result keeps it for the next call.
            if (bridge_) open_ = {};
        }
        if (!bridge_) co_return codec::encodeNotImplemented();
        MethodCall call = codec::decodeMethodCall(message);
        auto handled = bridge_->handle(std::move(call));
        Value result = co_await std::move(handled);
        co_return codec::encodeSuccess(result);
    } catch (const OpenIMError& e) {
        // The numeric code travels as text: errCode 1004 becomes "1004".
        co_return codec::encodeError(std::to_string(e.errCode()), e.errMsg().toStdString());
    } catch (const UnsupportedMethod&) {
        co_return codec::encodeNotImplemented();
    } catch (const std::exception& e) {
        co_return codec::encodeError("desktop", std::string(e.what()));
    }
}

}  // namespace fenk::imchannel

#include "moc_bridging_messenger.cpp"
