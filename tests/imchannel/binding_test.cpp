// Start-up's one call: the IM channel answered in-process from then on, the
// libraries opened with its first call.
#include "desktop/imchannel/desktop_im_binding.h"
#include "im_fixture.h"

namespace fenk::test {
namespace {

using imchannel::DesktopIMBinding;

// The binding is process-wide, so this one test walks through its whole life in order: a refused
// install, a good install, the first use, then repeats that must change nothing.
TEST(DesktopIMBinding, OpensTheLibrariesAtTheChannelsFirstCallOnce) {
    StubCore::I().reset();
    EXPECT_THROW(DesktopIMBinding::installOnFirstUse(OpenIMNative::defaultBridgePath(),
                                                     OpenIMNative::defaultCorePath() + ".missing"),
                 NativeAccessError)
        << "a missing library is still a start-up failure";
    DesktopIMBinding::installOnFirstUse(OpenIMNative::defaultBridgePath(), OpenIMNative::defaultCorePath());
    EXPECT_FALSE(DesktopIMBinding::isInitialized()) << "nothing opened before the channel is used";

    // No messenger is passed, unlike in the fixture, so the call goes over the process-wide
    // messengers that the binding is installed on.
    const MethodChannel channel(QString::fromLatin1(imsdk::kImSdkChannel));
    const auto reply = await(channel.invokeMethod(
        "initSDK", Value::map({{"ManagerName", "imManager"}, {"operationID", "5"}})));
    EXPECT_EQ(reply.value(), Value(true));
    EXPECT_EQ(StubCore::I().calls("init_sdk").size(), 1u);
    ASSERT_TRUE(DesktopIMBinding::isInitialized());
    // The pointer is kept to show later that neither ensureInitialized nor a repeated install puts
    // a new bridge in place of the live one.
    auto* bridge = DesktopIMBinding::bridge();
    DesktopIMBinding::ensureInitialized();
    DesktopIMBinding::installOnFirstUse(OpenIMNative::defaultBridgePath(), OpenIMNative::defaultCorePath());
    EXPECT_EQ(DesktopIMBinding::bridge(), bridge) << "a second call changes nothing";
    // Nothing here removes the binding, so the core is shut down through the channel before the
    // record is cleared.
    await(channel.invokeMethod("unInitSDK", Value::map({{"ManagerName", "imManager"}})));
    EXPECT_EQ(StubCore::I().calls("un_init_sdk").size(), 1u);
    StubCore::I().reset();
}

}  // namespace
}  // namespace fenk::test
