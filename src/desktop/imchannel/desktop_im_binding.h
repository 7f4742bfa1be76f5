#pragma once
// Installs the in-process IM channel: opens the IM core and the callback
// bridge library, and answers the IM SDK client's channel with the bridge.
// Start-up installs the channel before anything uses it; the libraries open
// with its first call (a signed-out start never calls it before sign-in).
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
    // Answers the channel from now on and opens the libraries at its first
    // call. Throws NativeAccessError now when a library file is missing.
    static void installOnFirstUse(const QString& bridgePath, const QString& corePath);
    // True once the libraries are open.
    static bool isInitialized();
    // The process's messenger and bridge; null before ensureInitialized.
    static BridgingMessenger* messenger();
    static OpenIMChannelBridge* bridge();
    static OpenIMNative* native();
};

}  // namespace fenk::imchannel
