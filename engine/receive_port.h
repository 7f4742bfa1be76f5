#pragma once
// Receive ports: native code posts from any thread (Fenk_PostValue of the
// native API table, or fenk::postToPort), and each message is delivered once,
// in posting order per port, on the thread that owns the port (the UI thread).
// Posting copies the message at once; posting to a closed or unknown port
// returns false and drops the message.
#include "engine/native_api.h"
#include "engine/value.h"

#include <QObject>

#include <functional>
#include <memory>

namespace fenk {

namespace detail {
struct PortQueue;
}

class ReceivePort : public QObject {
    Q_OBJECT
public:
    // A handler may move parts out of the message (a result of megabytes need
    // not be copied); the signal then carries what is left.
    using Handler = std::function<void(Value& message)>;

    // Opens the port; it receives a fresh nonzero id unique in the process.
    explicit ReceivePort(QObject* parent = nullptr);
    ReceivePort(Handler handler, QObject* parent = nullptr);
    ~ReceivePort() override;  // closes

    FenkPort id() const { return id_; }  // kept after close
    bool isOpen() const;
    // Stops delivery at once: messages still queued are dropped, later posts fail.
    void close();

    // How long one turn of the owner's thread delivers queued messages; the
    // rest wait for the next turn.
    static constexpr int kDrainSliceMs = 8;

    // Called for each message (before the signal).
    void setHandler(Handler handler) { handler_ = std::move(handler); }

signals:
    void received(const fenk::Value& message);

private:
    friend bool postToPort(FenkPort port, Value message);
    void drain();

    FenkPort id_ = 0;
    Handler handler_;
    std::shared_ptr<detail::PortQueue> queue_;
};

// Posts a copy of message to port from any thread; false when the port is
// closed or unknown.
bool postToPort(FenkPort port, Value message);

// Converts a native value tree; false (and out untouched) when the tree is
// malformed: null pointers where a value or string is required, an unknown
// tag, a negative length or nesting deeper than 512 levels.
bool valueFromNative(const FenkValue* native, Value& out);

}  // namespace fenk

extern "C" {
// Published in the native API table under FENK_API_POST_VALUE.
bool Fenk_PostValue(FenkPort port, FenkValue* message);
}
