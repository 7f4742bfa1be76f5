/*
 * Takes one region picture at a time and hands it back as PNG bytes. A capture optionally hides
 * the window, tries the bridge's own region capture, falls back to the system snipping tool only
 * if that throws, and then brings the window back. Separately, a list of targets receives pictures
 * that no single caller asked for, and a dialog set from outside explains missing screen access.
 */
#include "desktop/screenshot.h"

#include "desktop/desktop_bridge.h"
#include "engine/clock.h"

namespace fenk::screenshot {
namespace {

bool g_busy = false;
PermissionDialog g_dialog;

constexpr qint64 kHideSettleMs = 280;
constexpr qint64 kSnipDeadlineMs = 60'000;
constexpr qint64 kSnipPollMs = 300;
constexpr int kClipboardReads = 5;
constexpr qint64 kClipboardReadGapMs = 200;

std::optional<QByteArray> nonEmpty(std::optional<QByteArray> png) {
    if (png && png->isEmpty()) return std::nullopt;
    return png;
}

// The snipping tool returns nothing directly, so its result is recognised by a change of the
// clipboard sequence number. That number must be read before the tool opens, or a quick snip would
// be missed. An abandoned snip ends only at the deadline.
QCoro::Task<std::optional<QByteArray>> snip() {
    auto seqTask = DesktopBridge::clipboardSeq();
    const qint64 first = co_await seqTask;
    auto openTask = DesktopBridge::openUri("ms-screenclip:");
    co_await openTask;
    const qint64 deadline = Clock::I().nowMs() + kSnipDeadlineMs;
    for (;;) {
        if (Clock::I().nowMs() >= deadline) co_return std::nullopt;
        co_await Clock::I().delay(kSnipPollMs);
        auto again = DesktopBridge::clipboardSeq();
        if (co_await again != first) break;
    }
    // The number can change before the picture is readable, so it is read up to five times with
    // four gaps of 200 ms, about 800 ms of waiting.
    for (int i = 0; i < kClipboardReads; ++i) {
        auto read = DesktopBridge::clipboardImage();
        auto png = nonEmpty(co_await read);
        if (png) co_return png;
        if (i + 1 < kClipboardReads) co_await Clock::I().delay(kClipboardReadGapMs);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> capture() {
    // co_await is not allowed inside a catch block, so the handler only sets a flag and the
    // fallback runs after it. An empty picture counts as cancelled and does not start the
    // fallback.
    bool failed = false;
    std::optional<QByteArray> png;
    try {
        auto task = DesktopBridge::captureRegion();
        png = nonEmpty(co_await task);
    } catch (...) {
        failed = true;  // e.g. a runner without region capture
    }
    if (!failed) co_return png;
    auto fallback = snip();
    co_return co_await fallback;
}

}  // namespace

quint64 Targets::add(Target fn) {
    const quint64 id = nextId++;
    entries.emplace_back(id, std::move(fn));
    return id;
}

void Targets::remove(quint64 id) {
    std::erase_if(entries, [id](const auto& e) { return e.first == id; });
}

void Targets::deliverToLast(const QByteArray& png) const {
    if (!entries.empty()) entries.back().second(png);
}

Targets& screenshotTargets() {
    static Targets targets;
    return targets;
}

QCoro::Task<std::optional<QByteArray>> captureScreen(bool hideWindow) {
    if (g_busy) co_return std::nullopt;
    // Set before the first suspension, so a call made while this one waits gets nullopt. Every
    // path below must reach the reset.
    g_busy = true;
    bool hidden = false;
    if (hideWindow) {
        try {
            auto hide = DesktopBridge::hideWindow();
            hidden = co_await hide;
        } catch (...) {
            hidden = false;
        }
        if (hidden) co_await Clock::I().delay(kHideSettleMs);
    }
    std::optional<QByteArray> png;
    std::exception_ptr error;
    try {
        auto task = capture();
        png = co_await task;
    } catch (...) {
        // Kept rather than thrown at once, so that the window is restored and the busy flag
        // cleared first.
        error = std::current_exception();
    }
    if (hidden) {
        try {
            auto activate = DesktopBridge::activate();
            co_await activate;
        } catch (...) {
        }
    }
    g_busy = false;
    if (error) std::rethrow_exception(error);
    co_return png;
}

void setPermissionDialog(PermissionDialog dialog) {
    g_dialog = std::move(dialog);
}

QCoro::Task<> explainScreenAccess(QPointer<QObject> context) {
    auto ask = DesktopBridge::screenAccess();
    const bool allowed = co_await ask;
    // The context is tested after the wait because its object may have been destroyed meanwhile.
    if (allowed || !context || !g_dialog) co_return;
    auto dialog = g_dialog(context.data());
    const bool openSettings = co_await dialog;
    if (openSettings) {
        auto open = DesktopBridge::openScreenSettings();
        co_await open;
    }
}

}  // namespace fenk::screenshot
