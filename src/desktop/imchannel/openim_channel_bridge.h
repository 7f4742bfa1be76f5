#pragma once
// Answers the IM SDK client's method calls inside the process: start and stop
// of the core, file upload, listener registration and the badge call here,
// everything else through the generated dispatcher. Core listener events come
// back to the client as calls through the deliver function.
#include "desktop/imchannel/dispatch_frame.h"
#include "desktop/imchannel/listener_events.h"
#include "desktop/openim/openim_native.h"
#include "engine/standard_codec.h"
#include "engine/value.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace fenk::imchannel {

// A method key that no one answers; the channel replies with the empty reply.
class UnsupportedMethod : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OpenIMChannelBridge {
public:
    // Sends one event call (listener name, argument map) to the client.
    using Deliver = std::function<void(const std::string& listener, const Value& arguments)>;

    // native must outlive the bridge.
    OpenIMChannelBridge(OpenIMNative& native, Deliver deliver);
    ~OpenIMChannelBridge();
    OpenIMChannelBridge(const OpenIMChannelBridge&) = delete;
    OpenIMChannelBridge& operator=(const OpenIMChannelBridge&) = delete;

    // The call's result value. Throws OpenIMError for a core failure,
    // UnsupportedMethod for a key without a row, anything else for a failure here.
    // Returns at once; the call may complete later.
    QCoro::Task<Value> handle(MethodCall call);

    bool inited() const { return inited_; }
    const std::string& advancedMsgListenerId() const { return advancedMsgListenerId_; }

private:
    using Setter = void (OpenIMBindings::*)(FenkImListenerCallback);

    QCoro::Task<Value> dispatch(std::string manager, std::string method, Value args);
    Value initSDK(const Value& args);
    void unInitSDK();
    QCoro::Task<Value> uploadFile(const Value& args);
    void listen(const std::string& key, Setter setter, ListenerKind kind);
    ListenerCallback slotFor(ListenerKind kind);
    void onEvent(ListenerKind kind, int64_t code, const QString& data);
    void deliverEvent(const ListenerEvent& event);

    OpenIMNative& native_;
    Deliver deliver_;
    bool inited_ = false;
    std::string advancedMsgListenerId_;
    std::map<std::string, ListenerCallback> listeners_;
    ListenerCallback uploadListener_ = nullptr;
    // Listener slots outlive a bridge that tests drop; their handlers check this.
    std::shared_ptr<OpenIMChannelBridge*> self_;
};

}  // namespace fenk::imchannel
