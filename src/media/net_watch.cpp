/*
 * Keeps the last known network state and asks the system for a new one when it has aged. A failed
 * read changes neither state nor time, so the old state is returned and the next call asks again.
 */
#include "media/net_watch.h"

#include "engine/clock.h"

namespace fenk::media {
namespace {
QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

QString NetState::toString() const {
    return "NetState(wifi: " + boolText(wifi) + ", metered: " + boolText(metered) +
           ", saver: " + boolText(saver) + ", lowPower: " + boolText(lowPower) +
           ", offline: " + boolText(offline) + ")";
}

NetWatch& NetWatch::I() {
    static NetWatch watch;
    return watch;
}

NetWatch::NetWatch(System system)
    : system_(system ? std::move(system) : System([] { return std::optional(NetState{}); })) {}

NetState NetWatch::read() {
    const qint64 now = Clock::I().nowMs();
    // Before the first good read lastRead_ is empty, so the default state is not taken for a fresh
    // one.
    if (lastRead_ && now - *lastRead_ < 5000) return current_;
    if (const auto state = system_()) {
        current_ = *state;
        lastRead_ = now;
    }
    return current_;
}

}  // namespace fenk::media
