#include "desktop/uncaught.h"

#include <cstdio>

#include "api/errors.h"
#include "desktop/system_bridge.h"
#include "imsdk/im_error.h"
#include "util/detach.h"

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

bool isOutage(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const api::NetworkError& e) {
        // A reply cut short or garbled is still worth a report.
        return e.kind() != api::NetworkError::Kind::Protocol;
    } catch (const imsdk::ImError& e) {
        // The IM core's "no connection" numbers, and its network failure.
        const auto code = e.coreCode();
        return code && (*code == 10000 || *code == 10001 || *code == 10003 || *code == 10004 ||
                        *code == 10007);
    } catch (...) {
    }
    return false;
}

void noteOutage(const QString& error, const QString& where) {
    std::fprintf(stderr, "outage: %s %s\n", error.toLocal8Bit().constData(),
                 where.toLocal8Bit().constData());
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

namespace fenk {

// util/detach.h's reporter: an escaped exception is an uncaught error, or an
// outage.
void reportDetached(std::exception_ptr error, const char* where) noexcept {
    try {
        QString what = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        // During an outage background work fails to reach the server: the
        // connection state tells the user, and nothing is wrong with the app.
        if (uncaught::isOutage(error))
            uncaught::noteOutage(what, QString::fromUtf8(where));
        else
            uncaught::report(what, QString::fromUtf8(where));
    } catch (...) {
        // Reporting failed (out of memory, a sink that threw): nothing more to do.
    }
}

}  // namespace fenk
