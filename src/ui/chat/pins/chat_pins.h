#pragma once
// The chat screen's copy of the conversation's pins: refreshed from the back
// end every 15 s and after every change (one query at a time, one partial
// refresh queued behind it), the pinned messages found in the list or the IM
// core, which pins the bar and the list show, and pinning and unpinning.
#include "engine/clock.h"
#include "im/kinds/pins.h"
#include "imsdk/im_types.h"
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::frame {

class ChatPins : public QObject, public ChatFeature {
    Q_OBJECT
public:
    using ImMessage = imsdk::ImMessage;
    static constexpr int kRefreshMs = 15'000;

    explicit ChatPins(ChatPage& page);

    void start();  // reads the hide time, runs a full refresh, starts the timer
    void dispose();

    QCoro::Task<> _refreshPins(bool full = false);
    QCoro::Task<> _resolvePins();
    std::optional<ImMessage> _pinMsg(const QString& clientMsgID) const;
    std::optional<Pin> _pinOf(const QString& clientMsgID) const;
    QSet<QString> _pinnedIDs() const;
    bool isPinned(const QString& clientMsgID) const;
    // The pin mark of a pinned message's row.
    void fillRow(const ImMessage& m, RowState& s) const override;
    bool _pinShown(const Pin& pin) const;
    QList<Pin> _shownPins() const;
    bool _pinBarOn() const;
    bool _mayPinAll() const;
    bool _pinForBothOffered() const;
    bool _canUnpin(const QString& clientMsgID) const;
    // "pin", "unpin" or nothing: the message menu's pin entry for a message.
    std::optional<QString> menuEntryFor(const ImMessage& m) const;

    QCoro::Task<> _pin(ImMessage m);
    QCoro::Task<> _unpin(QString clientMsgID);
    QCoro::Task<bool> _unpinAll(QString scope);
    QCoro::Task<> _openPinList();
    QCoro::Task<> _jumpToPin(Pin pin);
    void _tapPinBar();
    QCoro::Task<> _closePinBar();
    void _hidePinBar();
    void _loadPinHide();

    const QList<Pin>& pins() const { return _pins; }
    int cursor() const { return _pinCursor; }
    const QString& version() const { return _pinsVersion; }
    std::optional<bool> canPinAll() const { return _canPinAll; }
    std::optional<qint64> hiddenAt() const { return _pinsHiddenAt; }
    bool busy() const { return _pinsBusy; }

signals:
    void changed();  // the bar should be drawn again

private:
    bool shown() const;
    // Rows whose pin mark came or went are laid out again (the mark takes room).
    void relayoutPinnedRows();

    ChatPage& page_;
    QList<Pin> _pins;
    std::optional<bool> _canPinAll;
    QString _pinsVersion;
    bool _pinsBusy = false;
    bool _pinsAgain = false;
    TimerHandle _pinsTimer;
    QHash<QString, ImMessage> _pinMsgs;
    QSet<QString> _pinsUnreachable;
    int _pinCursor = 0;
    std::optional<qint64> _pinsHiddenAt;
    bool disposed_ = false;
    QSet<QString> markedRows_;
};

}  // namespace fenk::ui::chat::frame
