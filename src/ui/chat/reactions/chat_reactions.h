#pragma once
// The reactions of one open chat: who may react, my tap shown at once and
// sent to the back end (rolled back with a toast on failure), and the
// periodic query that brings in everyone else's reactions. Lives as long as
// its chat screen and is found through it.
#include "engine/clock.h"
#include "api/records/reactions.h"
#include "ui/chat/feature/chat_feature.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::reactions {

// The reaction record and its rules are shared with the channels.
using channels::needsFullReactions;
using channels::quickReactionList;
using channels::reactionSet;
using channels::Reactions;

class ChatReactions : public QObject, public ChatFeature {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 8000;
    static constexpr int kJitterMs = 2000;  // a random 0..1999 ms added once per screen
    static constexpr int kMaxQueried = 100;

    explicit ChatReactions(ChatPage& page);

    // The page's reactions, or null before they exist.
    static ChatReactions* of(const ChatPage* page);

    // ChatFeature: the periodic refresh runs while the chat is open (its
    // period drawn when it opens).
    void opened() override;
    void closing() override;
    int periodMs() const { return periodMs_; }

    bool canReact(const imsdk::ImMessage& m) const;
    // Toggles my reaction: from the quick row, the hover menu or a chip.
    QCoro::Task<> pickReaction(imsdk::ImMessage m, QString emoji);
    // The reaction-only menu at a global point (the hover button).
    QCoro::Task<> reactMenu(imsdk::ImMessage m, QPoint globalPos);
    // Queries the reactions of the loaded messages; one at a time.
    QCoro::Task<> refresh();
    // After older history came in (the edit fetch): a full query when needed.
    void afterPage();

    // The reactions of a message; null when it has none to show.
    const Reactions* reactionsOf(const QString& clientMsgID) const;
    // The ids a query asks about: delivered messages, at most the newest 100.
    QStringList rxIDs() const;
    bool busy() const { return busy_; }
    const QString& version() const { return version_; }

    // Selection mode is kept by the message menu's side of the chat; until it
    // plugs in here nothing is ever selecting.
    void setSelectingProbe(std::function<bool()> probe) { selecting_ = std::move(probe); }

signals:
    // The message's reactions changed (its row is laid out again).
    void changed(const QString& clientMsgID);

private:
    void put(const QString& clientMsgID, const Reactions& r);

    ChatPage& page_;
    QHash<QString, Reactions> reactions_;
    QString version_;
    QSet<QString> asked_;
    bool busy_ = false;
    int periodMs_ = kPeriodMs;
    TimerHandle timer_;
    std::function<bool()> selecting_;
};

}  // namespace fenk::ui::chat::reactions
