#pragma once
// What bot messages of one chat remember between layouts: spoilers revealed,
// expandable quotes opened, code blocks scrolled sideways and keyboard buttons
// waiting for their answer, per message; and which senders are bots (their payloads draw as bot content
// only then, so nobody else can forge keyboards or quotes).
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "engine/clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace fenk::ui::chat::botui {

class BotViewStates : public QObject {
    Q_OBJECT
public:
    using IsBotFetch = std::function<QCoro::Task<bool>(QString userID)>;

    explicit BotViewStates(QObject* parent = nullptr) : QObject(parent) {}

    bool revealed(const QString& msgID) const { return revealed_.contains(msgID); }
    void reveal(const QString& msgID);

    bool expanded(const QString& msgID, int start) const {
        return expanded_.value(msgID).contains(start);
    }
    void toggleExpanded(const QString& msgID, int start);

    bool busy(const QString& msgID, const QString& key) const {
        return busy_.value(msgID).contains(key);
    }
    void setBusy(const QString& msgID, const QString& key, bool busy);
    // A busy ring was painted: the rows repaint on a timer so it turns, and
    // the timer stops once a tick passes with no ring painted (the button got
    // its answer, scrolled away, or the chat is hidden).
    void ringPainted() const;
    bool spinning() const { return spin_.isActive(); }

    // How far a code block (by its start offset) is scrolled sideways, in pixels.
    int codeOffset(const QString& msgID, int start) const { return codeOffsets_.value(msgID).value(start); }
    // Scrolls by dx, kept within 0..overflow; false when it did not move.
    bool scrollCode(const QString& msgID, int start, int dx, int overflow);

    // Whether a user is a bot: none until known; the row that asked is laid
    // out again when the answer says it is one.
    std::optional<bool> isBot(const QString& userID, const QString& rowKey);
    void setIsBotFetch(IsBotFetch fetch) { fetch_ = std::move(fetch); }
    void markBot(const QString& userID, bool bot) { bots_.insert(userID, bot); }

signals:
    void repaint();
    void relayout(const QString& rowKey);

private:
    QCoro::Task<> ask(QString userID);

    QSet<QString> revealed_;
    QHash<QString, QSet<int>> expanded_;
    QHash<QString, QSet<QString>> busy_;
    QHash<QString, QHash<int, int>> codeOffsets_;
    mutable bool ringSinceTick_ = false;
    mutable TimerHandle spin_;
    QHash<QString, bool> bots_;
    QHash<QString, QSet<QString>> waiters_;  // user id -> rows waiting
    IsBotFetch fetch_;
};

}  // namespace fenk::ui::chat::botui
