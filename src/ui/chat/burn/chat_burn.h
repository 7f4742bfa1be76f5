#pragma once
// The chat screen's side of burn-after-reading: the timer sheet, starting the
// countdown of seen messages, taking burned messages out of the open chat,
// opening a view-once medium once, and the screenshot notice to the peer.
#include <qcoro/qcorotask.h>
#include "ui/chat/feature/chat_feature.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace fenk::imsdk {
class ImMessage;
}
namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::frame {

// The burn choices, in the order of the sheet.
inline constexpr int kBurnChoices[] = {0, 10, 30, 60, 300};

class ChatBurn : public QObject, public ChatFeature {
    Q_OBJECT
public:
    explicit ChatBurn(ChatPage& page);
    ~ChatBurn() override;

    bool _burnOffered() const;
    int _burnSeconds() const;
    QCoro::Task<> _pickBurn();
    void _burnChanged();
    // Reads the one-to-one peer's burn time (when the chat offers burning).
    QCoro::Task<> _readPeerTime();
    void _burnSeen();
    // The same for the first count messages only (a page just put before the others).
    void _burnSeenIn(int count);
    void _onBurned(const QString& conversationID, const QString& clientMsgID);
    // Opens a view-once message's medium once; `show` is the media viewer
    // (the chat's media pages plug it in), which completes when it closes.
    QCoro::Task<> _openOnce(imsdk::ImMessage m, std::function<QCoro::Task<>()> show);
    void _onShot();
    bool viewingOnce() const { return _viewingOnce; }
    // The countdown mark of a burning message's row.
    void fillRow(const imsdk::ImMessage& m, RowState& s) const override;
    // The composer's "once" tool follows the same rule as the header's burn entry.
    void fillComposer(ComposerArgs& a) override;

    // The menu open for a message ("" when none); a burn of it closes the menu.
    QString menuFor;
    std::function<void()> closeMenu;

private:
    // Each second of the burn manager: countdowns repaint, due messages leave.
    void onTick();

    ChatPage& page_;
    bool _viewingOnce = false;
    int secureOwner_ = 0;  // address held while a view-once medium is open
    QSet<QString> hiddenDue_;  // due messages the list already left out
};

}  // namespace fenk::ui::chat::frame
