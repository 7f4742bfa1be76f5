#pragma once
// The app's one door to the IM core library and the callback bridge library:
// opens both, hands the bridge the runtime's posting interface and the receive
// ports, makes operation ids, keeps the calls that wait for a result, offers
// the three ways of calling a core function and gives out listener slots.
// Everything here runs on the UI thread; the core's threads only post through
// the bridge library.
#include <qcoro/qcorotask.h>
#include <QLibrary>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/openim/openim_bindings.h"
#include "desktop/openim/openim_error.h"

namespace fenk {

class ReceivePort;
class Value;

// C shapes of the callbacks that the core receives (exports of the bridge).
using BaseCallback = void (*)(const char* operationID, int errCode, const char* errMsg,
                              const char* data);
using SendCallback = void (*)(const char* operationID, int errCode, const char* errMsg,
                              const char* data, int progress);
using ListenerCallback = void (*)(int event, const char* data);

// Per-call store of the C strings passed to the core; all are released
// together when the arena goes away, so the core must copy what it keeps.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Zero-terminated UTF-8 copies that live as long as the arena.
    const char* str(const QString& text);
    const char* str(std::string text);
    const char* str(const char* text);  // null gives the empty text

private:
    std::deque<std::string> texts_;
};

class OpenIMNative {
public:
    using AsyncInvoke = std::function<void(BaseCallback cb, const char* operationID, Arena& arena)>;
    using SendInvoke = std::function<void(SendCallback cb, const char* operationID, Arena& arena)>;
    using SyncInvoke = std::function<char*(const char* operationID, Arena& arena)>;
    using ProgressFn = std::function<void(int64_t progress)>;
    using ListenerHandler = std::function<void(int64_t event, const QString& data)>;

    static constexpr int kMaxListeners = 8;

    // Opens the core library, then the bridge library (full paths), initialises
    // the bridge with the runtime API and registers the base and send ports.
    // Throws NativeAccessError when a library, an export or the runtime API fails.
    static std::unique_ptr<OpenIMNative> open(const QString& bridgePath, const QString& corePath);
    // The paths start-up uses: <program folder>/libfenk_bridge.<ext> and
    // <program folder>/libopenimsdk.<ext> (dll on Windows, so elsewhere).
    static QString defaultBridgePath();
    static QString defaultCorePath();

    // Fails every call still waiting (tests make and drop instances; the app keeps one).
    ~OpenIMNative();
    OpenIMNative(const OpenIMNative&) = delete;
    OpenIMNative& operator=(const OpenIMNative&) = delete;

    OpenIMBindings& bindings() { return *bindings_; }

    // Asynchronous core call: the invoke function gets the bridge's base
    // callback, a new operation id and the arena, and calls one core function.
    // The call waits in the pending table from before the core is called, so a
    // result reported before the C function returns is still matched.
    // Completes with the core's data text as the core wrote it (UTF-8), or
    // throws OpenIMError (code != 0). The bytes are handed on as they are: a
    // list of thousands of chats is megabytes, and converting it to and from
    // UTF-16 on the UI thread took a quarter of a second.
    QCoro::Task<std::string> call(AsyncInvoke invoke);
    // As call, with the send callback; progress (error 0, empty data) goes to progress.
    QCoro::Task<std::string> callSend(SendInvoke invoke, ProgressFn progress = {});
    // Synchronous core call, run now: the returned heap text is copied and released.
    QString sync(const SyncInvoke& invoke);

    // Copies a synchronous result and releases every non-null buffer exactly
    // once (empty and undecodable ones too). Null gives the empty text; text
    // that is not valid UTF-8 throws NativeAccessError after the release.
    static QString take(char* result);
    // Same, releasing with the given routine (tests).
    static QString take(char* result, void (*release)(void*));

    // A listener slot: returns the bridge's event callback i whose events reach
    // handler on the UI thread. The ninth throws NativeAccessError "too many listeners".
    ListenerCallback listener(ListenerHandler handler);

    // "d" + milliseconds since the epoch + "-" + counter (1 for the first id).
    std::string nextOp();

    // Calls that still wait for a result, and the port ids (tests and diagnostics).
    size_t pendingCount() const { return pending_.size(); }
    int64_t basePortId() const;
    int64_t sendPortId() const;

private:
    struct Completion;
    class Awaiter;

    OpenIMNative(std::unique_ptr<QLibrary> core, std::unique_ptr<QLibrary> bridge);
    void start();
    QFunctionPointer bridgeExport(const char* name) const;
    BaseCallback baseCb() const;
    SendCallback sendCb() const;
    std::shared_ptr<Completion> addPending(const std::string& op);
    void onBase(Value& message);
    void onSend(Value& message);
    void settle(const std::string& op, int64_t errCode, const std::string& errMsg, std::string data);
    void fail(const std::string& op, const std::string& why);

    std::unique_ptr<QLibrary> coreLib_;
    std::unique_ptr<QLibrary> bridgeLib_;
    std::unique_ptr<OpenIMBindings> bindings_;
    std::unique_ptr<ReceivePort> basePort_;
    std::unique_ptr<ReceivePort> sendPort_;
    std::vector<std::unique_ptr<ReceivePort>> eventPorts_;
    std::unordered_map<std::string, std::shared_ptr<Completion>> pending_;
    std::unordered_map<std::string, ProgressFn> progress_;
    int64_t seq_ = 0;
};

}  // namespace fenk
