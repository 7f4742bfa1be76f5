/*
 * Keeps process-wide state for screenshot handling: one event source, one set of holders that want
 * capture blocked, and a throttle that remembers when each key was last allowed.
 */
#include "im/kinds/screen_guard.h"

#include "engine/clock.h"

namespace fenk {

ScreenshotWatch& ScreenshotWatch::I() {
    static ScreenshotWatch watch;
    return watch;
}

namespace {
// Pointers serve only as identities and are not dereferenced. A holder added twice counts once, so
// one release is enough.
QSet<const void*>& holderSet() {
    static QSet<const void*> set;
    return set;
}
}  // namespace

void SecureScreen::hold(const void* holder, bool on) {
    if (on)
        holderSet().insert(holder);
    else
        holderSet().remove(holder);
}

bool SecureScreen::held() {
    return !holderSet().isEmpty();
}
int SecureScreen::holders() {
    return int(holderSet().size());
}

ShotThrottle::ShotThrottle(std::function<qint64()> now) : now_(std::move(now)) {
    if (!now_) now_ = [] { return Clock::I().nowMs(); };
}

bool ShotThrottle::allow(const QString& key) {
    const qint64 now = now_();
    auto it = last_.constFind(key);
    // A refused call leaves the stored time alone, so steady calls still pass once 3000 ms have
    // gone by.
    if (it != last_.constEnd() && now - *it < 3000) return false;
    last_.insert(key, now);
    return true;
}

ShotThrottle& ShotThrottle::I() {
    static ShotThrottle throttle;
    return throttle;
}

}  // namespace fenk

#include "moc_screen_guard.cpp"
