/*
 * Turns each desktop operation into one named call on a shared channel and converts the reply to a
 * C++ type. The file-local helpers do the common work: one sends, the others also read the reply
 * as a bool or as bytes. In the other direction, listen installs a handler that routes the
 * runner's calls to two static callbacks. The handler looks these up at each call, so they may be
 * set, replaced or cleared before or after listen.
 */
#include "desktop/desktop_bridge.h"

#include <QTimer>

#include "engine/method_channel.h"

namespace fenk {
namespace {

const MethodChannel& channel() {
    static const MethodChannel c(DesktopBridge::kChannel);
    return c;
}

// Parameters are taken by value because the coroutine must own them: a reference could dangle once
// the caller's statement ends while the reply is still pending.
QCoro::Task<Value> call(std::string method, Value args = {}) {
    auto task = channel().call(std::move(method), std::move(args));
    co_return co_await task;
}

QCoro::Task<bool> callBool(std::string method, Value args = {}) {
    auto task = call(std::move(method), std::move(args));
    const Value v = co_await task;
    // A null answer reads as false, so the caller cannot tell a refusal from an empty reply.
    co_return v.toBool(false);
}

QCoro::Task<std::optional<QByteArray>> callBytes(std::string method) {
    auto task = call(std::move(method));
    const Value v = co_await task;
    // Any reply that is not bytes, null included, gives nullopt, while an empty byte list still
    // gives a present but empty array. The bytes are copied, so the result does not depend on v.
    if (const auto* bytes = v.getIf<Value::Bytes>())
        co_return QByteArray(reinterpret_cast<const char*>(bytes->data()),
                             qsizetype(bytes->size()));
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<bool> DesktopBridge::requestNotify() {
    return callBool("requestNotify");
}

QCoro::Task<> DesktopBridge::attention(bool callFlag) {
    auto task = call("attention", Value(callFlag));
    co_await task;
}

QCoro::Task<> DesktopBridge::chime() {
    auto task = call("chime");
    co_await task;
}

QCoro::Task<> DesktopBridge::notify(QString id, QString title, QString body) {
    Value args = Value::map({{"id", id}, {"title", title}, {"body", body}});
    auto task = call("notify", std::move(args));
    co_await task;
}

QCoro::Task<> DesktopBridge::clearNotifications(std::optional<QString> id) {
    // Without an id the argument is a null Value, which differs from sending an empty string.
    auto task = call("clearNotifications", id ? Value(*id) : Value());
    co_await task;
}

QCoro::Task<> DesktopBridge::setBadge(qint64 count) {
    // qint64 and int64_t can be different built-in types of the same width (long long and long on
    // 64-bit Linux), so the cast settles which Value constructor is meant.
    auto task = call("setBadge", Value(int64_t(count)));
    co_await task;
}

QCoro::Task<> DesktopBridge::setTrayTexts(QString open, QString quit) {
    auto task = call("setTrayTexts", Value::map({{"open", open}, {"quit", quit}}));
    co_await task;
}

QCoro::Task<std::optional<QByteArray>> DesktopBridge::clipboardImage() {
    return callBytes("clipboardImage");
}

QCoro::Task<QStringList> DesktopBridge::clipboardFiles() {
    auto task = call("clipboardFiles");
    const Value v = co_await task;
    QStringList paths;
    // Entries that are not text are skipped, so the result can be shorter than the runner's list;
    // the order is kept.
    for (const Value& p : v.asList())
        if (p.isString()) paths << p.toQString();
    co_return paths;
}

QCoro::Task<bool> DesktopBridge::setClipboardImage(QByteArray png) {
    return callBool("setClipboardImage", Value(Value::Bytes(png.begin(), png.end())));
}

QCoro::Task<bool> DesktopBridge::setClipboardFiles(QStringList paths) {
    Value::List list;
    // Order and duplicates are kept, and no paths at all go out as an empty list, not as null.
    for (const QString& p : paths) list.emplace_back(p);
    return callBool("setClipboardFiles", Value(std::move(list)));
}

QCoro::Task<qint64> DesktopBridge::clipboardSeq() {
    auto task = call("clipboardSeq");
    const Value v = co_await task;
    co_return v.toInt64(0);
}

QCoro::Task<bool> DesktopBridge::setHotKey(QString combo) {
    return callBool("setHotKey", Value(combo));
}
QCoro::Task<bool> DesktopBridge::screenAccess() {
    return callBool("screenAccess");
}

QCoro::Task<> DesktopBridge::openScreenSettings() {
    auto task = call("openScreenSettings");
    co_await task;
}

QCoro::Task<> DesktopBridge::openUri(QString uri) {
    auto task = call("openUri", Value(uri));
    co_await task;
}

QCoro::Task<std::optional<QByteArray>> DesktopBridge::captureRegion() {
    return callBytes("captureRegion");
}

QCoro::Task<bool> DesktopBridge::hideWindow() {
    return callBool("hideWindow");
}

QCoro::Task<> DesktopBridge::activate() {
    auto task = call("activate");
    co_await task;
}

void DesktopBridge::listen() {
    channel().setMethodCallHandler([](const MethodCall& c) -> MethodResult {
        if (c.method == "hotKey") {
            // The action runs after the answer, so the runner is never kept waiting.
            if (onHotKey)
                QTimer::singleShot(0, [] {
                    // Checked again because the callback may have been cleared between the answer
                    // and this timer, as DesktopKeys::resetForTests does.
                    if (onHotKey) onHotKey();
                });
        } else if (c.method == "openChat") {
            // Null is accepted and still reaches the callback; a number or a map is refused before
            // it runs.
            if (!c.arguments.isNull() && !c.arguments.isString())
                return MethodResult::error("type-error", "openChat takes a string");
            // Unlike the hot key, this runs before the answer, so a slow callback delays the
            // reply.
            if (onOpenChat) onOpenChat(c.arguments.toQString());
        }
        // Reached also when no callback is set or the method name is unknown.
        return MethodResult::success();
    });
}

}  // namespace fenk
