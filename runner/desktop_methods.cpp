// The application's calls on "fenk/desktop": the method table and the reading
// rules for arguments (a value of another kind reads as empty, so a wrong
// argument never fails a call; it answers as for empty input).
#include "runner/desktop_integration.h"

#include "runner/clipboard.h"
#include "runner/notification_sound.h"
#include "runner/region_capture.h"
#include "runner/shell_open.h"
#include "runner/window_activation.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

namespace fenk::runner {
namespace {

// Checks the kind first, so a number or a map gives the empty text.
std::string stringArg(const Value& v) {
    return v.isString() ? v.toString() : std::string();
}

// Any integer kind (the codec sends small numbers as int32, large ones as
// int64); out-of-range values are clamped, anything else reads as 0.
int intArg(const Value& v) {
    if (!v.isInt()) return 0;
    // 3,000,000,000 becomes 2,147,483,647 instead of wrapping to a negative count.
    return int(std::clamp<int64_t>(v.toInt64(), std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max()));
}

// A missing key, a value that is not a string and an argument that is not a map all give the same
// empty text.
std::string mapString(const Value& v, std::string_view key) {
    const Value* found = v.isMap() ? v.find(key) : nullptr;
    return found && found->isString() ? found->toString() : std::string();
}

Value bytesValue(const std::string& bytes) {
    return Value(Value::Bytes(bytes.begin(), bytes.end()));
}

using Reply = BinaryReply;
// Without a value the reply is a success that carries a default Value, which the calls with no
// result use.
void answer(const Reply& reply, const Value& value = {}) {
    reply(codec::encodeSuccess(value));
}

}  // namespace

// Looks the method up by name and passes the reply on to its handler. Each handler must answer
// once on every path, and an unknown name gets the "not implemented" reply.
void DesktopIntegration::HandleMethodCall(const MethodCall& call, BinaryReply reply) {
    const Value& arg = call.arguments;
    // The native window is asked for only by the calls that use it: asking
    // makes it, which the first frame should do, not a call made before it.
    using Handler = void (*)(DesktopIntegration&, const Value&, const Reply&);
    // The table is built once and shared, so its lambdas capture nothing and get the object as a
    // parameter. Being written inside a member function, they may use its private members. The
    // size must match the rows: an extra row does not compile, and a missing one leaves an empty
    // name with a null handler that a call with an empty name would reach.
    static const std::array<std::pair<std::string_view, Handler>, 19> methods{{
        {"clipboardImage",
         [](DesktopIntegration&, const Value&, const Reply& r) {
             const std::string png = Clipboard::ReadPng();
             // No image is answered with a default Value rather than with zero bytes.
             answer(r, png.empty() ? Value() : bytesValue(png));
         }},
        {"setClipboardImage",
         [](DesktopIntegration& d, const Value& a, const Reply& r) {
             const NativeWindow w = d.nativeWindow();
             // Null when the argument is not a byte array, and the answer is then false. The view
             // below points into the argument without copying, so it is good only during this
             // call.
             const auto* bytes = a.getIf<Value::Bytes>();
             const bool ok =
                 bytes && Clipboard::WriteImage(
                              w, std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                  bytes->size()));
             answer(r, ok);
         }},
        {"setClipboardFiles",
         [](DesktopIntegration& d, const Value& a, const Reply& r) {
             const NativeWindow w = d.nativeWindow();
             std::vector<std::string> paths;
             // Items that are not strings are skipped, so a mixed list still writes its paths. If
             // none remain, the clipboard is left alone and the answer is false.
             if (a.isList())
                 for (const Value& item : a.asList())
                     if (item.isString()) paths.push_back(item.toString());
             answer(r, !paths.empty() && Clipboard::WriteFiles(w, paths));
         }},
        {"clipboardFiles",
         [](DesktopIntegration&, const Value&, const Reply& r) {
             Value::List list;
             for (std::string& path : Clipboard::ReadFiles()) list.emplace_back(std::move(path));
             answer(r, Value(std::move(list)));
         }},
        {"setBadge",
         [](DesktopIntegration& d, const Value& a, const Reply& r) {
             // A wrong argument reads as 0 and so clears the badge.
             d.SetBadge(intArg(a));
             answer(r);
         }},
        {"attention",
         [](DesktopIntegration& d, const Value&, const Reply& r) {
             const NativeWindow w = d.nativeWindow();
             WindowActivation::RequestAttention(w);
             answer(r);
         }},
        {"clipboardSeq",
         [](DesktopIntegration&, const Value&, const Reply& r) {
             answer(r, Value(int64_t(Clipboard::sequenceNumber())));
         }},
        {"setHotKey", [](DesktopIntegration& d, const Value& a,
                         const Reply& r) { answer(r, d.SetHotKey(stringArg(a))); }},
        {"notify",
         [](DesktopIntegration& d, const Value& a, const Reply& r) {
             // The reply is sent in either case; an argument that is not a map just shows nothing.
             if (a.isMap())
                 d.ShowNotification(mapString(a, "id"), mapString(a, "title"),
                                    mapString(a, "body"));
             answer(r);
         }},
        {"setTrayTexts",  // the tray menu in the application's language
         [](DesktopIntegration& d, const Value& a, const Reply& r) {
             // A missing key reads as empty, which SetTrayTexts takes as "keep the current text",
             // so one item can be changed alone.
             if (a.isMap()) d.SetTrayTexts(mapString(a, "open"), mapString(a, "quit"));
             answer(r);
         }},
        {"clearNotifications",  // balloons cannot be withdrawn
         [](DesktopIntegration&, const Value&, const Reply& r) { answer(r); }},
        {"openScreenSettings",
         [](DesktopIntegration&, const Value&, const Reply& r) { answer(r); }},
        {"requestNotify",  // no permission is needed
         [](DesktopIntegration&, const Value&, const Reply& r) { answer(r, true); }},
        {"screenAccess",
         [](DesktopIntegration&, const Value&, const Reply& r) { answer(r, true); }},
        {"chime",
         [](DesktopIntegration& d, const Value&, const Reply& r) {
             // Both the player and the file path come from the object; the player is made on the
             // first chime.
             d.sound().Play(d.chimeFile().toStdString());
             answer(r);
         }},
        {"openUri",
         [](DesktopIntegration&, const Value& a, const Reply& r) {
             openWithShell(stringArg(a));
             answer(r);
         }},
        {"captureRegion",
         [](DesktopIntegration& d, const Value&, const Reply& r) {
             // Fetched before the capture starts and copied into the callback, which therefore
             // does not need the DesktopIntegration object.
             const NativeWindow w = d.nativeWindow();
             // The callback keeps its own copy of the reply, since it may run after this handler
             // has returned. The application gets its answer when the capture ends, not when it
             // starts.
             const bool started = RegionCapture::Start([r, w](std::string png) {
                 if (png.empty()) return answer(r);
                 // The image goes to the clipboard first, so it is already there when the
                 // application receives the bytes. The answer does not depend on the result of
                 // that write.
                 Clipboard::WriteImage(w, png);
                 answer(r, bytesValue(png));
             });
             // A capture that did not start is answered here, with the same default Value as an
             // empty image. One reply per call relies on the callback not running in this case.
             if (!started) answer(r);
         }},
        {"hideWindow",
         [](DesktopIntegration& d, const Value&, const Reply& r) {
             // window_ is null once the widget has been destroyed.
             if (d.window_) d.window_->hide();
             answer(r, true);
         }},
        {"activate",
         [](DesktopIntegration& d, const Value&, const Reply& r) {
             d.Activate();
             answer(r);
         }},
    }};
    // The names are compared exactly, case included, and the search stops at the first match.
    for (const auto& [name, handler] : methods)
        if (call.method == name) return handler(*this, arg, reply);
    reply(codec::encodeNotImplemented());
}

}  // namespace fenk::runner
