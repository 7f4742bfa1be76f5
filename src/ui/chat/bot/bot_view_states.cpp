/*
 * Holds what the chat's bot rows remember and signals the rows after a change: repaint where only
 * the look differs, relayout where sizes may. Painting a busy ring feeds back into a timer that
 * repaints for as long as rings are drawn. Bot lookups gather the rows that ask and lay them out
 * again once the answer is yes.
 */
#include "ui/chat/bot/bot_view_states.h"

#include "im/session/im_async.h"

#include <QPointer>

#include <algorithm>

namespace fenk::ui::chat::botui {

void BotViewStates::reveal(const QString& msgID) {
    if (revealed_.contains(msgID)) return;
    revealed_.insert(msgID);
    emit repaint();
}

void BotViewStates::toggleExpanded(const QString& msgID, int start) {
    QSet<int>& open = expanded_[msgID];
    if (!open.remove(start)) open.insert(start);
    emit relayout(msgID);
}

void BotViewStates::setBusy(const QString& msgID, const QString& key, bool busy) {
    QSet<QString>& keys = busy_[msgID];
    if (busy) keys.insert(key);
    else keys.remove(key);
    emit repaint();
}

void BotViewStates::ringPainted() const {
    ringSinceTick_ = true;
    if (spin_.isActive()) return;
    constexpr int kRingTickMs = 40;
    // Painting is const; the ticker is only bookkeeping for it.
    auto* self = const_cast<BotViewStates*>(this);
    spin_ = Clock::I().periodic(kRingTickMs, self, [self] {
        // Each tick clears the flag and asks for a repaint; if that draws no ring, the flag stays
        // false and the next tick stops the timer.
        if (!self->ringSinceTick_) {
            self->spin_.cancel();
            return;
        }
        self->ringSinceTick_ = false;
        emit self->repaint();
    });
}

bool BotViewStates::scrollCode(const QString& msgID, int start, int dx, int overflow) {
    int& offset = codeOffsets_[msgID][start];
    // Offset 100 with dx 50 and overflow 120 stops at 120.
    const int moved = std::clamp(offset + dx, 0, std::max(0, overflow));
    if (moved == offset) return false;
    offset = moved;
    emit repaint();
    return true;
}

std::optional<bool> BotViewStates::isBot(const QString& userID, const QString& rowKey) {
    if (userID.isEmpty()) return false;
    auto it = bots_.constFind(userID);
    if (it != bots_.constEnd()) return *it;
    if (!fetch_) return std::nullopt;
    // Read before the next line, whose operator[] creates the entry; a second row then joins the
    // running lookup.
    const bool asking = waiters_.contains(userID);
    waiters_[userID].insert(rowKey);
    if (!asking) im_async::spawn(ask(userID));
    return std::nullopt;
}

QCoro::Task<> BotViewStates::ask(QString userID) {
    QPointer<BotViewStates> self(this);
    bool bot = false;
    try {
        auto asking = fetch_(userID);
        bot = co_await std::move(asking);
    } catch (...) {
        bot = false;
    }
    if (!self) co_return;
    bots_.insert(userID, bot);
    const QSet<QString> rows = waiters_.take(userID);
    // A no needs nothing, as unknown senders already draw as plain text.
    if (bot)
        for (const QString& row : rows) emit relayout(row);
}

}  // namespace fenk::ui::chat::botui

#include "moc_bot_view_states.cpp"
