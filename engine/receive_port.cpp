#include "engine/receive_port.h"

#include "engine/clock.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace fenk {

// Messages waiting for the owner's thread. Guarded by its own mutex so posts
// to different ports contend only on the short registry lookup.
namespace detail {
struct PortQueue {
    std::mutex mutex;
    std::deque<Value> items;
    bool drainScheduled = false;
    ReceivePort* owner = nullptr;  // valid while registered
};
}  // namespace detail

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<FenkPort, std::shared_ptr<detail::PortQueue>> ports;
    std::atomic<FenkPort> nextId{1};
};

Registry& registry() {
    static Registry* r = new Registry;  // posts may still arrive from native threads during exit
    return *r;
}

constexpr int kMaxNativeDepth = 512;

bool convert(const FenkValue* in, Value& out, int depth) {
    if (!in || depth > kMaxNativeDepth) return false;
    switch (in->type) {
        case FenkValue_Null:
            out = Value();
            return true;
        case FenkValue_Bool:
            out = Value(in->value.as_bool);
            return true;
        case FenkValue_Int32:
            out = Value(in->value.as_int32);
            return true;
        case FenkValue_Int64:
            out = Value(in->value.as_int64);
            return true;
        case FenkValue_Double:
            out = Value(in->value.as_double);
            return true;
        case FenkValue_String:
            if (!in->value.as_string) return false;
            out = Value(std::string(in->value.as_string));
            return true;
        case FenkValue_Array: {
            const auto& a = in->value.as_array;
            if (a.length < 0 || (a.length > 0 && !a.values)) return false;
            Value::List list(static_cast<size_t>(a.length));
            for (int64_t i = 0; i < a.length; ++i) {
                if (!convert(a.values[i], list[static_cast<size_t>(i)], depth + 1)) return false;
            }
            out = Value(std::move(list));
            return true;
        }
        case FenkValue_Bytes: {
            const auto& b = in->value.as_bytes;
            if (b.length < 0 || (b.length > 0 && !b.values)) return false;
            out = Value(Value::Bytes(b.values, b.values + b.length));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool valueFromNative(const FenkValue* native, Value& out) {
    Value converted;
    if (!convert(native, converted, 0)) return false;
    out = std::move(converted);
    return true;
}

ReceivePort::ReceivePort(QObject* parent)
    : QObject(parent), queue_(std::make_shared<detail::PortQueue>()) {
    queue_->owner = this;
    Registry& r = registry();
    id_ = r.nextId.fetch_add(1);
    std::lock_guard lock(r.mutex);
    r.ports.emplace(id_, queue_);
}

ReceivePort::ReceivePort(Handler handler, QObject* parent) : ReceivePort(parent) {
    handler_ = std::move(handler);
}

ReceivePort::~ReceivePort() {
    close();
}

bool ReceivePort::isOpen() const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.ports.count(id_) != 0;
}

void ReceivePort::close() {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.ports.erase(id_);
    }
    std::lock_guard lock(queue_->mutex);
    queue_->owner = nullptr;
    queue_->items.clear();
}

void ReceivePort::drain() {
    // The native side may queue hundreds of messages while the thread paints
    // (a sync reports every page it brings): they are handled a few
    // milliseconds at a time, the rest in a later turn, so input and frames
    // get their turns in between. The drain stays scheduled until the queue
    // is empty: a post meanwhile schedules no second one, and a handler that
    // waits in a nested loop is not overtaken by later messages.
    const qint64 sliceStart = Clock::I().nowMs();
    QPointer<ReceivePort> self(this);
    const auto queue = queue_;
    for (;;) {
        Value message;
        {
            std::lock_guard lock(queue->mutex);
            if (!queue->owner || queue->items.empty()) {
                queue->drainScheduled = false;
                return;
            }
            if (Clock::I().nowMs() - sliceStart >= kDrainSliceMs) {
                QMetaObject::invokeMethod(
                    this, [this] { drain(); }, Qt::QueuedConnection);
                return;
            }
            message = std::move(queue->items.front());
            queue->items.pop_front();
        }
        if (handler_) handler_(message);
        if (!self || !queue->owner) return;  // closed or deleted by the handler
        emit received(message);
        if (!self) return;
    }
}

bool postToPort(FenkPort port, Value message) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.ports.find(port);
    if (it == r.ports.end()) return false;
    detail::PortQueue& q = *it->second;
    bool schedule;
    {
        std::lock_guard qlock(q.mutex);
        q.items.push_back(std::move(message));
        schedule = !std::exchange(q.drainScheduled, true);
    }
    // Under the registry lock the owner cannot be closed and destroyed meanwhile.
    if (schedule) {
        ReceivePort* owner = q.owner;
        QMetaObject::invokeMethod(
            owner, [owner] { owner->drain(); }, Qt::QueuedConnection);
    }
    return true;
}

}  // namespace fenk

extern "C" bool Fenk_PostValue(FenkPort port, FenkValue* message) {
    fenk::Value value;
    if (!fenk::valueFromNative(message, value)) return false;
    return fenk::postToPort(port, std::move(value));
}
