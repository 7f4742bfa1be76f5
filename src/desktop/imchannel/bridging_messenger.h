#pragma once
// Stands on the platform side of the app's messenger for the IM SDK client's
// channel: once a bridge is attached, every message on that channel is answered
// by the bridge inside the process; every other channel (the runner's desktop
// channel, plugins, links) never reaches it and passes untouched. Events go
// back to the handler the client registered on its side; while there is none
// they are dropped.
#include "desktop/imchannel/openim_channel_bridge.h"
#include "engine/binary_messenger.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace fenk::imchannel {

class BridgingMessenger : public QObject {
    Q_OBJECT
public:
    // platformSide: the messenger that answers the app's channels (the platform
    // side linked to the app's default messenger).
    explicit BridgingMessenger(BinaryMessenger& platformSide, QObject* parent = nullptr);
    ~BridgingMessenger() override;

    // Set once at start-up; until then the IM channel is passed on like any other.
    void attach(OpenIMChannelBridge* bridge);
    // Answers the IM channel from now on, with the bridge that open gives at
    // the channel's first call (open attaches it; what it throws is that
    // call's error, and the next call tries again).
    using Opener = std::function<OpenIMChannelBridge*()>;
    void attachOnFirstCall(Opener open);
    OpenIMChannelBridge* bridge() const { return bridge_; }

    // Sends one event call to the client's handler; dropped when it has none.
    void deliver(const std::string& listener, const Value& arguments);

    // The reply envelope of one encoded call on the IM channel.
    QCoro::Task<QByteArray> answer(QByteArray message);

private:
    void listen();

    QPointer<BinaryMessenger> platform_;
    OpenIMChannelBridge* bridge_ = nullptr;
    Opener open_;
};

}  // namespace fenk::imchannel
