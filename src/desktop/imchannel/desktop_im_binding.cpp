/*
 * Builds the in-process IM channel from three objects that are kept for the whole process: the
 * messenger, the opened libraries and the bridge between them. ensureInitialized makes all of them
 * now; installOnFirstUse makes only the messenger and leaves it an opener that calls
 * ensureInitialized at the first call. A non-null bridge marks the work as done, and both
 * functions then return early.
 */
#include "desktop/imchannel/desktop_im_binding.h"

#include <QFileInfo>

#include <memory>

namespace fenk::imchannel {
namespace {

// Live for the whole process once made.
struct Installed {
    // The bridge refers to native and reaches the messenger through a raw pointer, so both must
    // outlive it.
    std::unique_ptr<BridgingMessenger> messenger;
    std::unique_ptr<OpenIMNative> native;
    std::unique_ptr<OpenIMChannelBridge> bridge;
};

Installed& installed() {
    static Installed* state = new Installed;  // never destroyed: the core may call late
    return *state;
}

}  // namespace

void DesktopIMBinding::ensureInitialized(const QString& bridgePath, const QString& corePath) {
    Installed& s = installed();
    if (s.bridge) return;
    // installOnFirstUse may have made the messenger already, and this may be running inside its
    // opener; a new one would destroy it in the middle of that call.
    if (!s.messenger)
        s.messenger = std::make_unique<BridgingMessenger>(BinaryMessenger::platform());
    // If this throws, the bridge stays null, so a later call starts over.
    s.native = OpenIMNative::open(bridgePath, corePath);
    BridgingMessenger* messenger = s.messenger.get();
    s.bridge = std::make_unique<OpenIMChannelBridge>(
        *s.native, [messenger](const std::string& listener, const Value& arguments) {
            messenger->deliver(listener, arguments);
        });
    s.messenger->attach(s.bridge.get());
}

void DesktopIMBinding::installOnFirstUse(const QString& bridgePath, const QString& corePath) {
    Installed& s = installed();
    if (s.bridge) return;
    // A missing library is still a start-up failure; the core is named first, as when opening.
    const std::pair<QString, const char*> libraries[] = {{corePath, "IM core library"},
                                                          {bridgePath, "callback bridge library"}};
    // Only existence is checked: a file that is present but cannot be loaded fails at the first
    // call instead.
    for (const auto& [path, what] : libraries)
        if (!QFileInfo::exists(path))
            throw NativeAccessError(std::string("cannot load the ") + what + ": " + path.toStdString() +
                                    " does not exist");
    if (!s.messenger)
        s.messenger = std::make_unique<BridgingMessenger>(BinaryMessenger::platform());
    // The paths are captured by value because the opener runs long after the caller's strings may
    // be gone.
    s.messenger->attachOnFirstCall([bridgePath, corePath]() -> OpenIMChannelBridge* {
        ensureInitialized(bridgePath, corePath);
        // Not null here, since ensureInitialized either throws or leaves a bridge.
        return installed().bridge.get();
    });
}

bool DesktopIMBinding::isInitialized() {
    return installed().bridge != nullptr;
}
BridgingMessenger* DesktopIMBinding::messenger() {
    // Set as soon as installOnFirstUse succeeds, while the bridge and native are still null until
    // the first call.
    return installed().messenger.get();
}
OpenIMChannelBridge* DesktopIMBinding::bridge() {
    return installed().bridge.get();
}
OpenIMNative* DesktopIMBinding::native() {
    return installed().native.get();
}

}  // namespace fenk::imchannel
