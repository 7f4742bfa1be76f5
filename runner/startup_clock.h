#pragma once
// The start-up probe's two readings, shared with the bare window the start-up
// benchmark measures the program against, so both count alike.
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <unistd.h>
#include <ctime>

namespace fenk::runner {

// Milliseconds since this process was started: from the starter's own clock
// reading (FENK_STARTUP_LAUNCH_NS, boot-clock nanoseconds taken just before it
// started the program) where it gives one, otherwise from the kernel's record
// of the start, which is kept in whole clock ticks (10 ms on most systems).
inline double msSinceProcessStart() {
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = boot.tv_sec * 1000.0 + boot.tv_nsec / 1e6;
    bool given = false;
    const qint64 launchNs = qgetenv("FENK_STARTUP_LAUNCH_NS").toLongLong(&given);
    if (given) return nowMs - launchNs / 1e6;
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    const auto fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double startTicks = fields[19].toDouble();  // field 22 of stat
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

// Resident memory in KiB; -1 where the system does not say.
inline long residentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace fenk::runner
