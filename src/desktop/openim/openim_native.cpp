/*
 * Loads the core and callback bridge libraries and turns the core's callbacks into awaitable
 * results. Each asynchronous call gets an operation id and an entry in pending_; the answer
 * arrives as a message on the base or send port, is matched by that id, and resumes the waiting
 * coroutine. Listener events use ports of their own, one per slot. Entries are registered before
 * the core is called and removed before a waiter is resumed, because either step can lead straight
 * back into this object.
 */
#include "desktop/openim/openim_native.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <coroutine>
#include <cstdlib>
#include <cstring>

#include "engine/clock.h"
#include "engine/native_api_table.h"
#include "engine/receive_port.h"
#include "engine/value.h"

#ifdef _WIN32
#include <objbase.h>
#endif

namespace fenk {

namespace {

Q_LOGGING_CATEGORY(lcNative, "fenk.openim.native")

using InitRuntimeFn = intptr_t (*)(void*);
using SetPortsFn = void (*)(int64_t, int64_t);
using SetEventPortFn = void (*)(int32_t, int64_t);

// The release function has to match the allocator of the buffer: COM task memory on Windows,
// malloc memory elsewhere.
void releaseCoreText(void* p) {
#ifdef _WIN32
    CoTaskMemFree(p);
#else
    std::free(p);
#endif
}

QString libraryPath(const char* base) {
#ifdef _WIN32
    const char* ext = "dll";
#else
    const char* ext = "so";
#endif
    return QCoreApplication::applicationDirPath() + "/" + base + "." + ext;
}

// Destroying a QLibrary does not unload it, so code from the library stays mapped after the owner
// is gone.
std::unique_ptr<QLibrary> load(const QString& path, const char* what) {
    auto lib = std::make_unique<QLibrary>(path);
    if (!lib->load())
        throw NativeAccessError(std::string("cannot load the ") + what + ": " +
                                lib->errorString().toStdString());
    return lib;
}

// Item i of a port message when it has the kind asked for.
const std::string* textAt(const Value::List& items, size_t i) {
    return i < items.size() ? items[i].getIf<std::string>() : nullptr;
}
bool intAt(const Value::List& items, size_t i, int64_t& out) {
    if (i >= items.size() || !items[i].isInt()) return false;
    out = items[i].toInt64();
    return true;
}

QString qText(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// ---- Arena ----------------------------------------------------------------

const char* Arena::str(const QString& text) {
    return str(text.toStdString());
}

const char* Arena::str(const char* text) {
    return str(std::string(text ? text : ""));
}

const char* Arena::str(std::string text) {
    // Pointers handed out earlier must survive later additions. Short strings keep their
    // characters inside the std::string object, so texts_ needs a container that does not move its
    // elements.
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
}

// ---- one-shot completion ----------------------------------------------------

struct OpenIMNative::Completion {
    bool done = false;
    std::string value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void finish() {
        done = true;
        // The handle is taken out before resuming, so it cannot be resumed twice. With no waiter
        // yet, done alone is enough: await_ready then skips the suspension.
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

class OpenIMNative::Awaiter {
public:
    explicit Awaiter(std::shared_ptr<Completion> c) : c_(std::move(c)) {}
    ~Awaiter() {
        if (c_) c_->waiter = {};  // a frame destroyed while waiting is never resumed
    }
    bool await_ready() const noexcept { return c_->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { c_->waiter = h; }
    std::string await_resume() {
        if (c_->error) std::rethrow_exception(c_->error);
        // The result is moved out, so a completion can be awaited only once.
        return std::move(c_->value);
    }

private:
    std::shared_ptr<Completion> c_;
};

// ---- opening ----------------------------------------------------------------

QString OpenIMNative::defaultBridgePath() {
    return libraryPath("libfenk_bridge");
}
QString OpenIMNative::defaultCorePath() {
    return libraryPath("libopenimsdk");
}

std::unique_ptr<OpenIMNative> OpenIMNative::open(const QString& bridgePath,
                                                 const QString& corePath) {
    auto core = load(corePath, "IM core library");  // a missing core is reported first
    auto bridge = load(bridgePath, "callback bridge library");
    std::unique_ptr<OpenIMNative> native(new OpenIMNative(std::move(core), std::move(bridge)));
    // If start() throws, the unique_ptr destroys the object and its destructor closes both ports.
    native->start();
    return native;
}

OpenIMNative::OpenIMNative(std::unique_ptr<QLibrary> core, std::unique_ptr<QLibrary> bridge)
    : coreLib_(std::move(core)), bridgeLib_(std::move(bridge)) {
    // The lookup keeps this raw pointer, so coreLib_ has to live as long as bindings_ is used.
    QLibrary* lib = coreLib_.get();
    bindings_ =
        std::make_unique<OpenIMBindings>([lib](const char* name) { return lib->resolve(name); });
    // The port handlers capture this, so the object must stay at one address.
    basePort_ = std::make_unique<ReceivePort>([this](Value& m) { onBase(m); });
    basePort_->setObjectName("openim.base");
    sendPort_ = std::make_unique<ReceivePort>([this](Value& m) { onSend(m); });
    sendPort_->setObjectName("openim.send");
}

void OpenIMNative::start() {
    auto init = reinterpret_cast<InitRuntimeFn>(bridgeExport("fenk_init_runtime_api"));
    // Checked before the ports are registered, so a refused runtime API leaves the bridge without
    // port ids.
    if (init(nativeApiData()) != 0)
        throw NativeAccessError("initialising the runtime's dynamic-linking API failed");
    auto setPorts = reinterpret_cast<SetPortsFn>(bridgeExport("fenk_set_ports"));
    setPorts(basePort_->id(), sendPort_->id());
}

OpenIMNative::~OpenIMNative() {
    // Ports close before the tables are emptied, so no message is handled halfway through the
    // teardown.
    basePort_->close();
    sendPort_->close();
    for (auto& p : eventPorts_) p->close();
    progress_.clear();
    // Waiting callers hear that no result will come; they may start new calls
    // while being resumed, so work on a detached copy.
    auto pending = std::move(pending_);
    // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
    pending_.clear();
    for (auto& [op, c] : pending) {
        c->error = std::make_exception_ptr(NativeAccessError("IM core access closed"));
        c->finish();
    }
}

QFunctionPointer OpenIMNative::bridgeExport(const char* name) const {
    QFunctionPointer f = bridgeLib_->resolve(name);
    if (!f) throw NativeAccessError(std::string("callback bridge export not found: ") + name);
    return f;
}

int64_t OpenIMNative::basePortId() const {
    return basePort_->id();
}
int64_t OpenIMNative::sendPortId() const {
    return sendPort_->id();
}

BaseCallback OpenIMNative::baseCb() const {
    return reinterpret_cast<BaseCallback>(bridgeExport("fenk_base_cb"));
}
SendCallback OpenIMNative::sendCb() const {
    return reinterpret_cast<SendCallback>(bridgeExport("fenk_send_cb"));
}

// ---- calls ------------------------------------------------------------------

std::string OpenIMNative::nextOp() {
    ++seq_;
    // When seq_ goes from 4 to 5 at time 1000, the id is "d1000-5". The counter keeps ids apart
    // within one millisecond.
    return "d" + std::to_string(Clock::I().nowMs()) + "-" + std::to_string(seq_);
}

std::shared_ptr<OpenIMNative::Completion> OpenIMNative::addPending(const std::string& op) {
    auto c = std::make_shared<Completion>();
    pending_[op] = c;
    return c;
}

QCoro::Task<std::string> OpenIMNative::call(AsyncInvoke invoke) {
    const std::string op = nextOp();
    // In the table before the core is called: its answer may come first.
    auto completion = addPending(op);
    try {
        // Argument texts die with this arena when the block ends, so invoke must not leave the
        // core with pointers it reads later.
        Arena arena;
        invoke(baseCb(), op.c_str(), arena);
    } catch (...) {
        // Also reached when baseCb() finds no export. Dropping the entry means a late answer with
        // this id is ignored.
        pending_.erase(op);
        throw;
    }
    co_return co_await Awaiter(std::move(completion));
}

QCoro::Task<std::string> OpenIMNative::callSend(SendInvoke invoke, ProgressFn progress) {
    const std::string op = nextOp();
    auto completion = addPending(op);
    // Registered before the send starts, since the first report may arrive before the final
    // answer.
    if (progress) progress_[op] = std::move(progress);
    try {
        Arena arena;
        invoke(sendCb(), op.c_str(), arena);
    } catch (...) {
        pending_.erase(op);
        progress_.erase(op);
        throw;
    }
    co_return co_await Awaiter(std::move(completion));
}

QString OpenIMNative::sync(const SyncInvoke& invoke) {
    const std::string op = nextOp();
    char* result = nullptr;
    {
        Arena arena;
        // The result is the core's own buffer and does not depend on the arena, which is gone
        // before take() reads it.
        result = invoke(op.c_str(), arena);
    }
    return take(result);
}

QString OpenIMNative::take(char* result) {
    return take(result, &releaseCoreText);
}

QString OpenIMNative::take(char* result, void (*release)(void*)) {
    // A null result reads as the empty text, with nothing to release.
    if (!result) return {};
    // Copied first so that the buffer can be released before decoding, which may throw.
    const QByteArray bytes(result, static_cast<qsizetype>(std::strlen(result)));
    // Every buffer the core hands over is ours to release, whatever it holds.
    release(result);
    // Stateless makes a sequence cut off at the end an error instead of input held back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw NativeAccessError("IM core result is not valid UTF-8");
    return text;
}

ListenerCallback OpenIMNative::listener(ListenerHandler handler) {
    // Slots are numbered by the ports made so far and are not reused. With three ports present,
    // the next listener gets slot 3 and the export fenk_event_cb_3.
    const size_t slot = eventPorts_.size();
    if (slot >= kMaxListeners) throw NativeAccessError("too many listeners");
    auto setEventPort = reinterpret_cast<SetEventPortFn>(bridgeExport("fenk_set_event_port"));
    const std::string name = "fenk_event_cb_" + std::to_string(slot);
    // Both exports are resolved before the port is stored, so a missing one throws without using
    // up the slot.
    auto cb = reinterpret_cast<ListenerCallback>(bridgeExport(name.c_str()));
    auto port = std::make_unique<ReceivePort>([handler = std::move(handler), slot](const Value& m) {
        const auto& items = m.asList();
        int64_t event = 0;
        const std::string* data = textAt(items, 1);
        // An event message is exactly two items, the event code and its text; anything else is
        // logged and dropped.
        if (!m.isList() || items.size() != 2 || !intAt(items, 0, event) || !data) {
            qCWarning(lcNative) << "malformed event message on slot" << slot
                                << m.debugString().c_str();
            return;
        }
        try {
            handler(event, qText(*data));
        } catch (const std::exception& e) {
            // A failing handler is logged here so that the exception does not escape into the
            // port's message delivery.
            qCWarning(lcNative) << "listener handler on slot" << slot << "failed:" << e.what();
        }
    });
    port->setObjectName(QString("openim.events.%1").arg(slot));
    setEventPort(static_cast<int32_t>(slot), port->id());
    eventPorts_.push_back(std::move(port));
    return cb;
}

// ---- results ----------------------------------------------------------------

void OpenIMNative::onBase(Value& message) {
    const auto& items = message.asList();
    const std::string* op = textAt(items, 0);
    const std::string* msg = textAt(items, 2);
    const std::string* data = textAt(items, 3);
    int64_t code = 0;
    if (!message.isList() || items.size() != 4 || !op || !intAt(items, 1, code) || !msg || !data) {
        if (op)
            fail(*op, "malformed result message: " + message.debugString());
        else
            qCWarning(lcNative) << "unreadable result message" << message.debugString().c_str();
        return;
    }
    // The data is taken, not copied: it may be megabytes.
    settle(*op, code, *msg, std::move(message.as<Value::List>()[3].as<std::string>()));
}

void OpenIMNative::onSend(Value& message) {
    const auto& items = message.asList();
    const std::string* op = textAt(items, 0);
    const std::string* msg = textAt(items, 2);
    const std::string* data = textAt(items, 3);
    int64_t code = 0, step = 0;
    if (!message.isList() || items.size() != 5 || !op || !intAt(items, 1, code) || !msg || !data ||
        !intAt(items, 4, step)) {
        if (op)
            fail(*op, "malformed send message: " + message.debugString());
        else
            qCWarning(lcNative) << "unreadable send message" << message.debugString().c_str();
        return;
    }
    // Reports and the final answer share this port, and a nonzero code or non-empty data marks the
    // answer. [op, 0, "", "", 40] is a report of 40, while [op, 0, "", "{}", 0] ends the call.
    if (code != 0 || !data->empty()) {
        // Removed before settle(), which may resume the caller at once.
        progress_.erase(*op);
        settle(*op, code, *msg, std::move(message.as<Value::List>()[3].as<std::string>()));
        return;
    }
    auto it = progress_.find(*op);
    // No entry means the call was made without a progress callback or has already ended, and the
    // report is dropped.
    if (it != progress_.end()) {
        ProgressFn fn = it->second;  // the callback may end the call and drop the entry
        fn(step);
    }
}

void OpenIMNative::settle(const std::string& op, int64_t errCode, const std::string& errMsg,
                          std::string data) {
    auto it = pending_.find(op);
    if (it == pending_.end()) return;  // nobody waits: unknown id or a repeated answer
    auto c = std::move(it->second);
    // The entry goes before finish(), because the resumed caller may start a new call and change
    // pending_. op belongs to the port message, not to the table key, so it outlives the erase.
    pending_.erase(it);
    if (errCode != 0)
        c->error = std::make_exception_ptr(OpenIMError(errCode, qText(errMsg)));
    else
        c->value = std::move(data);
    c->finish();
}

// Ends a call whose answer could not be read. The caller gets a NativeAccessError, which keeps
// this apart from a failure the core itself reported; an unknown id is ignored.
void OpenIMNative::fail(const std::string& op, const std::string& why) {
    progress_.erase(op);
    auto it = pending_.find(op);
    if (it == pending_.end()) return;
    auto c = std::move(it->second);
    pending_.erase(it);
    c->error = std::make_exception_ptr(NativeAccessError(why));
    c->finish();
}

}  // namespace fenk
