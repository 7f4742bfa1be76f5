#pragma once
// The in-process IM channel over the real stand-in core and callback bridge:
// the client's calls go out on the app side, the bridge answers them on the
// platform side, and the stand-in's control exports script and record the core.
#include "desktop/imchannel/bridging_messenger.h"
#include "desktop/imchannel/openim_channel_bridge.h"
#include "desktop/openim/openim_native.h"
#include "engine/method_channel.h"
#include "imsdk/im_channel_name.h"
#include "support/await.h"
#include "util/json.h"

#include <gtest/gtest.h>
#include <QLibrary>

#include <memory>
#include <string>
#include <vector>

namespace fenk::test {

// The stand-in core's control interface, looked up in the loaded library.
class StubCore {
public:
    static StubCore& I();
    void reset();
    void script(const std::string& function, const Json& script);
    // Calls of one function (or all with ""), each {"fn", "args": {param: value}}.
    Json calls(const std::string& function = {});
    // The argument values of each call of function, in C order.
    std::vector<std::vector<Json>> argLists(const std::string& function);
    void emitEvent(const std::string& listener, int event, const std::string& data);
    Json receive(const Json& message);
    std::string seed(const Json& records);
    bool waitIdle(int timeoutMs = 5000);

private:
    StubCore();
    template <typename F>
    F fn(const char* name);
    QLibrary lib_;
};

// One received event call.
struct SeenEvent {
    std::string listener;
    Value arguments;
};

class ImChannelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A channel call as the client makes it; waits for the reply.
    MethodResult invoke(const std::string& method, Value arguments);
    MethodResult invoke(const std::string& manager, const std::string& method, Value arguments);
    // Records event calls reaching the app side from now on.
    void listenForEvents();
    bool waitForEvents(size_t count);

    BinaryMessenger appSide_;
    BinaryMessenger platformSide_;
    std::unique_ptr<OpenIMNative> native_;
    std::unique_ptr<imchannel::BridgingMessenger> messenger_;
    std::unique_ptr<imchannel::OpenIMChannelBridge> bridge_;
    std::unique_ptr<MethodChannel> channel_;
    std::vector<SeenEvent> events_;
};

}  // namespace fenk::test
