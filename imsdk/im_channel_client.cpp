/*
 * Carries manager calls out over the method channel and brings listener events back in. invoke
 * builds the argument map, waits for the reply and turns an error reply into ImError. In the other
 * direction the channel handler passes a call to onEvent, which looks up the router by listener
 * name; "connectListener", for example, leads to IMManager::onConnect.
 */
#include "imsdk/im_channel_client.h"

#include "engine/clock.h"
#include "imsdk/im_channel_name.h"

#include <QDebug>

#include <charconv>

namespace fenk::imsdk {

// The whole code must be a number: "1004" gives 1004, while "desktop", "12ab" and a value beyond
// int64_t give nullopt.
std::optional<int64_t> ImError::coreCode() const {
    int64_t value = 0;
    const char* end = code_.data() + code_.size();
    const auto [ptr, ec] = std::from_chars(code_.data(), end, value);
    if (ec != std::errc() || ptr != end || code_.empty()) return std::nullopt;
    return value;
}

ImChannelClient::ImChannelClient(BinaryMessenger* messenger)
    : channel_(QString::fromLatin1(kImSdkChannel), messenger),
      self_(std::make_shared<ImChannelClient*>(this)) {
    // The handler holds only a weak reference to the cell, so it neither keeps the client alive
    // nor calls it once the cell is gone.
    std::weak_ptr<ImChannelClient*> self = self_;
    channel_.setMethodCallHandler([self](const MethodCall& call) {
        if (const auto client = self.lock(); client && *client) (*client)->onEvent(call);
        return MethodResult::success();
    });
}

// Empties the shared cell first, so a handler that still gets hold of it finds null and skips
// onEvent.
ImChannelClient::~ImChannelClient() {
    *self_ = nullptr;
    channel_.setMethodCallHandler(nullptr);
}

std::string ImChannelClient::operationID() {
    return std::to_string(Clock::I().nowMs());
}

// Names are taken by value because the coroutine still needs them after the wait, for the
// notImplemented message.
QCoro::Task<Value> ImChannelClient::invoke(std::string manager, std::string method,
                                           Value arguments) {
    Value::Map map;
    map.push_back({Value("ManagerName"), Value(manager)});
    for (auto& entry : arguments.asMap())
        if (!entry.value.isNull()) map.push_back(entry);
    map.push_back({Value("operationID"), Value(operationID())});
    auto pending = channel_.invokeMethod(method, Value(std::move(map)));
    MethodResult result = co_await std::move(pending);
    if (result.isError())
        throw ImError(result.error().code, result.error().message.value_or(std::string()));
    if (result.isNotImplemented())
        throw ImError("notImplemented", manager + "." + method + " is not implemented");
    co_return result.takeValue();
}

// Setting a name again replaces its router; an empty router makes onEvent ignore that listener.
void ImChannelClient::setRouter(const std::string& listenerName, EventRouter router) {
    routers_[listenerName] = std::move(router);
}

void ImChannelClient::onEvent(const MethodCall& call) {
    const auto it = routers_.find(call.method);
    if (it == routers_.end() || !it->second) return;
    // A throwing listener is logged here, so its std::exception does not reach the channel
    // handler, which still answers success.
    try {
        it->second(call.arguments["type"].toString(), call.arguments);
    } catch (const std::exception& e) {
        qWarning().noquote() << "IM listener" << QString::fromStdString(call.method)
                             << "failed:" << e.what();
    }
}

}  // namespace fenk::imsdk
