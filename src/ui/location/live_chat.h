#pragma once
// Live location in one chat screen: the banner while a share with the peer
// runs, the invitation cards kept in step with the share store, the card
// actions and the live map, and the location attachment (place or live share).
#include "ui/chat/feature/chat_feature.h"
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

class QWidget;

namespace fenk::ui::chat {
class ChatPage;
struct RowHit;
}  // namespace fenk::ui::chat

namespace fenk::ui::location {

class LiveBanner;
struct LocationPick;

class LiveChat : public QObject, public chat::ChatFeature {
    Q_OBJECT
public:
    // Lives as long as the page.
    explicit LiveChat(chat::ChatPage& page);

    static LiveChat* of(const chat::ChatPage* page);
    // The buttons of live-location cards in the list.
    bool rowAction(const QString& key, const chat::RowHit& hit) override;

    LiveBanner* banner() const { return banner_; }
    // The peer of a one-to-one chat that live sharing is offered in, else empty.
    QString livePeer() const;

    // The live map of a share; one-to-one chats only.
    void openLiveMap(const QString& shareId);
    // A card's button: an operation through the store, or the map.
    void runCardAction(const chat::RowHit& hit);
    // The location attachment: the sheet, then a location message or an invitation.
    QCoro::Task<> attachLocation();
    // What the chat does with the sheet's answer.
    QCoro::Task<> actOnPick(LocationPick pick);

private:
    void follow();
    // The banner alone: an older page brings no card that was laid out before.
    void followBanner();

    chat::ChatPage& page_;
    LiveBanner* banner_ = nullptr;
};

// Opens the location sheet for the open chat screen of a conversation and
// acts on the answer there (the composer's attach menu calls this).
QCoro::Task<> openLocationSheet(QWidget* parent, const QString& conversationID);

// Runs a row click that belongs to live location; false for other actions.

}  // namespace fenk::ui::location
