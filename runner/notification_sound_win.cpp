/*
 * Hands the path, converted to wide characters, to PlaySoundW, which returns at once;
 * SND_NODEFAULT keeps a missing file from sounding the system default.
 */
#include "runner/notification_sound.h"

#include "runner/window_hook_win.h"

#include <windows.h>

#include <mmsystem.h>

namespace fenk::runner {

struct NotificationSound::Impl {};

NotificationSound::NotificationSound() : d_(std::make_unique<Impl>()) {}
NotificationSound::~NotificationSound() = default;

void NotificationSound::Play(const std::string& file) {
    PlaySoundW(wideFromUtf8(file).c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace fenk::runner
