/*
 * Keeps short-lived activity indicators and turns action codes into display text. A message enters
 * through feed, which asks typingActionOf whether it is a notice, then either shows it or lets a
 * real message end its sender's indicator. The board and timer maps share the conversation id as
 * key and change together, so each shown entry has one timer.
 */
#include "im/kinds/typing.h"

#include "api/records/bot_payload.h"
#include "im/kinds/conversation_id.h"
#include "services/i18n.h"

namespace fenk {

using namespace kinds;

QString Typing::label() const {
    return bot::typingLabel(action, group ? std::optional(name) : std::nullopt);
}

TypingBoard::~TypingBoard() {
    for (TimerHandle& t : timers_) t.cancel();
}

void TypingBoard::show(const QString& id, const Typing& typing) {
    // The old timer has to go first, or it would end the new indicator early: notices at 0 s and 3
    // s keep it up until 8 s.
    if (auto it = timers_.find(id); it != timers_.end()) {
        it->cancel();
        timers_.erase(it);
    }
    board_.insert(id, typing);
    // Expiry passes no sender, so it ends whatever the conversation shows.
    timers_.insert(id, Clock::I().singleShot(kTtlMs, this, [this, id] { stop(id); }));
    emit changed();
}

void TypingBoard::stop(const QString& id, const std::optional<QString>& from) {
    auto it = board_.find(id);
    if (it == board_.end()) return;
    // If B's notice replaced A's, a message from A leaves B's indicator up.
    if (from && *from != it->sender) return;
    if (auto t = timers_.find(id); t != timers_.end()) {
        t->cancel();
        timers_.erase(t);
    }
    board_.erase(it);
    emit changed();
}

void TypingBoard::clear() {
    for (TimerHandle& t : timers_) t.cancel();
    timers_.clear();
    if (board_.isEmpty()) return;
    board_.clear();
    emit changed();
}

std::optional<Typing> TypingBoard::of(const QString& id) const {
    auto it = board_.constFind(id);
    return it == board_.constEnd() ? std::nullopt : std::optional(*it);
}

bool TypingBoard::feed(const Msg& m, const std::optional<QString>& me) {
    const QString sender = sendID(m);
    if (auto action = bot::typingActionOf(m)) {
        // The user's own notice is not shown, but it still counts as a notice and returns true.
        if (!sender.isEmpty() && !(me && sender == *me))
            show(msg_rules::conversationIdOf(m),
                 Typing{sender, str(m, "senderNickname"), *action, num(m, "sessionType", 0) == 3});
        return true;
    }
    if (!sender.isEmpty()) stop(msg_rules::conversationIdOf(m), sender);
    return false;
}

namespace bot {

std::optional<QString> typingActionOf(const Msg& m) {
    if (contentType(m) != 110) return std::nullopt;
    auto obj = map(customData(m));
    if (!obj || str(*obj, "type") != "fenk.typing") return std::nullopt;
    const QString action = str(*obj, "action");
    return action.isEmpty() ? QStringLiteral("typing") : action;
}

QString typingLabel(const QString& action, const std::optional<QString>& name) {
    QString key = "bot.typing";
    if (action == "upload_photo")
        key = "bot.uploadPhoto";
    else if (action == "upload_video" || action == "record_video" ||
             action == "upload_video_note" || action == "record_video_note")
        key = "bot.uploadVideo";
    else if (action == "record_voice" || action == "upload_voice")
        key = "bot.recordVoice";
    else if (action == "upload_document")
        key = "bot.uploadDocument";
    const QString text = bt(key);
    // Outside groups label() passes no name, so the bare action text is used.
    if (!name || name->isEmpty()) return text;
    return bt("bot.whoIsTyping", {{"name", *name}, {"action", text}});
}

}  // namespace bot
}  // namespace fenk
