#pragma once
// The local back end's media relay for group calls: GcallBook's push, pull
// and renegotiate go here (the routes have checked the participant), each
// call's media lives in a RelayCall, and a call's media goes with the call
// or with the participant who left it.
#include "backend/calls/gcall_book.h"

#include <QObject>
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

    GcallBook::Result push(const QString& callID, const QString& uid, const Json& body);
    GcallBook::Result pull(const QString& callID, const QString& uid, const Json& body);
    GcallBook::Result renegotiate(const QString& callID, const QString& uid, const Json& body);
    // Drops media of calls that ended and of participants who left.
    void sweep();
    RelayCall* call(const QString& callID) const;

private:
    RelayCall& callOf(const QString& callID);

    QPointer<GcallBook> book_;
    std::map<QString, std::unique_ptr<RelayCall>> calls_;
};

// Gives the program's group calls their media relay.
MediaRelay& installMediaRelay(LocalServer& server);

}  // namespace fenk::backend::relay
