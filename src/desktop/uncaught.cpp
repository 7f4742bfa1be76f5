#include "desktop/uncaught.h"

#include <cstdio>

#include "desktop/system_bridge.h"

namespace fenk::uncaught {
namespace {
int g_count = 0;
std::function<void(const QString&)> g_sink;
}  // namespace

void report(const QString& error, const QString& stack) {
    const QString text = error + "\n" + stack;
    std::fprintf(stderr, "uncaught: %s\n", text.toLocal8Bit().constData());
    const int seen = g_count++;
    if (seen >= kReportedPerRun) return;
    if (g_sink)
        g_sink(text);
    else
        SystemBridge::reportError(text);
}

void setSink(std::function<void(const QString&)> sink) {
    g_sink = std::move(sink);
}
int reportedCount() {
    return g_count;
}
void resetForTests() {
    g_count = 0;
    g_sink = nullptr;
}

}  // namespace fenk::uncaught
