#pragma once
// Installs the in-process IM channel: opens the IM core and the callback
// bridge library, and answers the IM SDK client's channel with the bridge.
// Start-up calls ensureInitialized first, before anything uses the channel.
#include "desktop/imchannel/bridging_messenger.h"
#include "desktop/imchannel/openim_channel_bridge.h"
#include "desktop/openim/openim_native.h"

#include <QString>

namespace fenk::imchannel {

class DesktopIMBinding {
public:
    // Idempotent. Throws NativeAccessError when a library cannot be opened.
    static void ensureInitialized(const QString& bridgePath = OpenIMNative::defaultBridgePath(),
                                  const QString& corePath = OpenIMNative::defaultCorePath());
    static bool isInitialized();
    // The process's messenger and bridge; null before ensureInitialized.
    static BridgingMessenger* messenger();
    static OpenIMChannelBridge* bridge();
    static OpenIMNative* native();
};

}  // namespace fenk::imchannel
