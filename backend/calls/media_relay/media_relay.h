#pragma once
// The local back end's media relay for group calls: GcallBook's push, pull
// and renegotiate go here (the routes have checked the participant), each
// call's media lives in a RelayCall, and a call's media goes with the call
// or with the participant who left it.
//
// Each call's media runs on a thread of its own (its lane): webrtcbin's
// steps wait for its threads, up to seconds, and the server's loop never
// waits on them. A step is posted to the lane and answered back on the
// server's thread; steps of one call run one after another, in order.
#include "backend/calls/gcall_book.h"

#include <QObject>
#include <QTimer>
#include <QPointer>

#include <map>
#include <memory>

namespace fenk::backend {
class LocalServer;
}

namespace fenk::backend::relay {

class RelayCall;

class MediaRelay final : public QObject {
public:
    // Sets the book's relay hooks; the relay lives as long as the book.
    explicit MediaRelay(GcallBook& book);
    ~MediaRelay() override;

    void push(const QString& callID, const QString& uid, const Json& body, GcallBook::Done done);
    void pull(const QString& callID, const QString& uid, const Json& body, GcallBook::Done done);
    void renegotiate(const QString& callID, const QString& uid, const Json& body, GcallBook::Done done);
    // Drops media of calls that ended and of participants who left.
    void sweep();
    // A participant's media goes at once (they left, or were removed from the group).
    void drop(const QString& callID, const QString& uid);
    // The call's media (its own reads are safe from this thread); nullptr when none.
    RelayCall* call(const QString& callID) const;

    struct Lane;

private:
    Lane& laneOf(const QString& callID);
    // Runs work on the call's lane, then then(result) back on this thread.
    template <typename R>
    void onLane(Lane& lane, std::function<R(RelayCall&)> work, std::function<void(R)> then);
    void retire(const QString& callID);
    std::optional<CallRefusal> stillIn(const QString& callID, const QString& uid);

    QPointer<GcallBook> book_;
    std::map<QString, std::unique_ptr<Lane>> calls_;
    // Lanes whose call ended, until their thread has taken the media down.
    std::vector<std::unique_ptr<Lane>> retiring_;
    // Runs sweep() every second while a call has media here.
    QTimer* sweeper_ = nullptr;
};

// Gives the program's group calls their media relay.
MediaRelay& installMediaRelay(LocalServer& server);

}  // namespace fenk::backend::relay
