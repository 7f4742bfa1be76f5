#pragma once
// Small platform questions: is the app on screen, may a file be opened directly.
#include <QString>

#include <optional>

#include "engine/app_lifecycle.h"

namespace fenk::platform {
// Resumed and inactive count as on screen, and so does "no state yet".
bool onScreen(std::optional<AppLifecycleState> state);
}  // namespace fenk::platform

namespace fenk::system {
// Files that must never be started from a chat: programs, scripts, installers,
// disk images, shortcuts; on Linux also anything with the execute bit.
bool isRunnableFile(const QString& path);
}  // namespace fenk::system
