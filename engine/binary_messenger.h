#pragma once
// Named binary channels between the two sides of the process: the app side
// (BinaryMessenger::I(), used by the app and its channels) and the platform
// side (BinaryMessenger::platform(), used by the runner and in-process
// "native" services such as the IM core bridge). What one side sends on a
// channel is answered by the handler that the OTHER side registered for that
// channel, so one channel name can carry calls in both directions (the desktop
// channel does).
//
// Everything runs on the UI thread. Handlers are called synchronously from
// send(); they answer through the BinaryReply now or later.
//
// Standing in front of another messenger: a messenger that has no handler for
// an incoming channel hands the message on to next(). To put a new app-side
// messenger F in front of the current one (so that F's own channels are
// answered in-process and everything else still reaches the platform):
//     link(F, bridgeSide); bridgeSide.setNext(&platform());
//     I().setNext(&F); setDefault(&F);
// The IM bridge may equally just register its channel handler on platform()
// and send its events from there.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace fenk {

// The answer to one message. Copyable; the first call wins, later calls are
// ignored. When the last copy is dropped without an answer, the sender gets
// an empty reply (so an await never hangs on a forgotten reply).
class BinaryReply {
public:
    using Callback = std::function<void(QByteArray)>;
    BinaryReply() = default;
    explicit BinaryReply(Callback onReply);
    void operator()(QByteArray reply) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray& message, BinaryReply reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr);
    ~BinaryMessenger() override;

    // The process-wide app side (what the app's channels use by default).
    static BinaryMessenger& I();
    // The platform side linked to the built-in app side (the runner's side).
    static BinaryMessenger& platform();
    // Makes messenger the app side returned by I(); nullptr restores the built-in.
    static void setDefault(BinaryMessenger* messenger);

    // Links a and b: what one sends, the other's handlers answer.
    static void link(BinaryMessenger& a, BinaryMessenger& b);
    BinaryMessenger* peer() const { return peer_; }

    // Answers messages the other side sends on channel; an empty handler removes it.
    void setHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const;

    // Where incoming messages for channels without a handler here go.
    void setNext(BinaryMessenger* next) { next_ = next; }
    BinaryMessenger* next() const { return next_; }

    // Sends to the other side; the reply is empty when nobody answers channel.
    QCoro::Task<QByteArray> send(QString channel, QByteArray message);
    void send(const QString& channel, const QByteArray& message, BinaryReply::Callback onReply);

    // Handles a message arriving at this side: its handler, else next(), else
    // an empty reply. send() on the peer ends up here.
    void deliver(const QString& channel, const QByteArray& message, BinaryReply reply);

private:
    QHash<QString, std::shared_ptr<const Handler>> handlers_;
    QPointer<BinaryMessenger> peer_;
    QPointer<BinaryMessenger> next_;
};

}  // namespace fenk
