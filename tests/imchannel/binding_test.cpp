// Start-up's one call: the IM channel answered in-process from then on.
#include "desktop/imchannel/desktop_im_binding.h"
#include "im_fixture.h"

namespace fenk::test {
namespace {

using imchannel::DesktopIMBinding;

TEST(DesktopIMBinding, InstallsTheChannelOnce) {
    StubCore::I().reset();
    DesktopIMBinding::ensureInitialized();
    ASSERT_TRUE(DesktopIMBinding::isInitialized());
    auto* bridge = DesktopIMBinding::bridge();
    DesktopIMBinding::ensureInitialized();
    EXPECT_EQ(DesktopIMBinding::bridge(), bridge) << "a second call changes nothing";

    const MethodChannel channel(QString::fromLatin1(imsdk::kImSdkChannel));
    const auto reply = await(channel.invokeMethod(
        "initSDK", Value::map({{"ManagerName", "imManager"}, {"operationID", "5"}})));
    EXPECT_EQ(reply.value(), Value(true));
    EXPECT_EQ(StubCore::I().calls("init_sdk").size(), 1u);
    await(channel.invokeMethod("unInitSDK", Value::map({{"ManagerName", "imManager"}})));
    StubCore::I().reset();
}

}  // namespace
}  // namespace fenk::test
