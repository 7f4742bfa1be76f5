#pragma once
// The IM client's end of its method channel: every manager call goes out as a
// method call whose arguments name the manager ("ManagerName") and carry the
// client's "operationID"; listener events come back as calls named after the
// listener and are handed to the router set for that name.
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/value.h"
#include "imsdk/im_error.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <string>

namespace fenk::imsdk {

class ImChannelClient {
public:
    // Handles one event call: the listener method ("type") and the whole argument map.
    using EventRouter = std::function<void(const std::string& type, const Value& arguments)>;

    explicit ImChannelClient(BinaryMessenger* messenger = &BinaryMessenger::I());
    ~ImChannelClient();
    ImChannelClient(const ImChannelClient&) = delete;
    ImChannelClient& operator=(const ImChannelClient&) = delete;

    // arguments: a map of the method's own entries; null entries are left out.
    // The result value; throws ImError.
    QCoro::Task<Value> invoke(std::string manager, std::string method, Value arguments);

    void setRouter(const std::string& listenerName, EventRouter router);

    // The client's operation id: the current time in milliseconds as text.
    static std::string operationID();

private:
    void onEvent(const MethodCall& call);

    MethodChannel channel_;
    std::map<std::string, EventRouter> routers_;
    std::shared_ptr<ImChannelClient*> self_;
};

}  // namespace fenk::imsdk
