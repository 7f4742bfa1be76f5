/*
 * Passes a received message through a chain of early exits and, if it survives them, composes a
 * title and body from the conversation record, the sender's nickname and the message summary. The
 * second half keeps two hash maps in step: one lists a chat's notices from oldest to newest, the
 * other leads from a message id back to its chat, so a revoke needs nothing but the message id.
 * Whatever adds or removes a notice has to change both maps.
 */
#include "im/pipeline/notify_rules.h"

#include "api/reply_reader.h"
#include "im/kinds/conversation_id.h"
#include "util/json_read.h"
#include "im/kinds/msg_rules.h"
#include "im/kinds/pins.h"
#include "im/kinds/typing.h"
#include "services/i18n.h"
#include "util/text/text_util.h"

namespace fenk {

namespace notify_rules {

namespace {

constexpr int kNoticeTitleUnits = 100, kNoticeBodyUnits = 300;
// A non-object, a missing key and a value of another type all give an empty string, so the caller
// needs only an emptiness test before its fallback.
QString textAt(const Json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string()) return {};
    return qstr(obj[key].get<std::string>());
}

// A record of a call the user answered, declined or was rung for tells them
// nothing new: only a call they missed is worth a notice. (Records are written
// as the caller's message, so the callee receives them as another's.)
bool ownCallRecord(const Json& message) {
    if (kinds::contentType(message) != 110) return false;
    const std::string data = kinds::customData(message);
    // A plain text search spares decoding custom data that cannot match: both forms accepted
    // below, "gcall" and "fenk.call", contain this text.
    if (data.find("call") == std::string::npos) return false;
    const auto object = kinds::decodeObject(data);
    if (!object) return false;
    if (object->contains("gcall")) return true;
    if (kinds::str(*object, "type") != QLatin1String("fenk.call")) return false;
    static const QStringList missed = {"missed", "canceled", "busy", "offline"};
    // A "fenk.call" record with result "canceled" gives false here and may still raise a notice; a
    // result outside the list gives true and stays silent.
    return !missed.contains(kinds::str(*object, "result"));
}
}  // namespace

bool mentionsMe(const imsdk::ImMessage& m, const std::optional<QString>& myUserID) {
    if (m.contentType() != 106) return false;
    const Json at = m.object("atTextElem");
    // Only a true flag settles the matter; a false or absent one still leaves the user list to be
    // searched.
    if (at.contains("isAtSelf") && at["isAtSelf"].is_boolean() && at["isAtSelf"].get<bool>())
        return true;
    if (!at.contains("atUserList") || !at["atUserList"].is_array()) return false;
    for (const Json& id : at["atUserList"]) {
        if (!id.is_string()) continue;
        const QString s = qstr(id.get<std::string>());
        // The tag for everyone counts even when the user's own id is unknown.
        if (s == QLatin1String("AtAllTag") || (myUserID && s == *myUserID)) return true;
    }
    return false;
}

std::optional<LocalNotice> notificationFor(const imsdk::ImMessage& m,
                                           const std::optional<Json>& conversation,
                                           bool hidePreview, bool isChannel,
                                           const std::optional<QString>& myUserID, bool isPrivate,
                                           const std::optional<QString>& openConversationID) {
    const QString sender = qstr(m.sendID());
    if (sender.isEmpty() || (myUserID && sender == *myUserID)) return std::nullopt;
    if (m.contentType() >= 1000) return std::nullopt;  // service notifications
    if (bot::typingActionOf(m.json())) return std::nullopt;
    if (pins::isFenkTip(m.json())) return std::nullopt;
    if (ownCallRecord(m.json())) return std::nullopt;
    // Tested before the mention rule, so even a mention raises nothing in the chat that is already
    // open.
    if (openConversationID && msg_rules::conversationIdOf(m.json()) == *openConversationID)
        return std::nullopt;
    // With no conversation record the chat counts as not muted.
    const qint64 recvOpt = conversation ? api::integer(*conversation, "recvMsgOpt") : 0;
    const bool atMe = mentionsMe(m, myUserID);
    if (recvOpt != 0 && !atMe) return std::nullopt;  // muted: only a mention gets through

    // Placed after the filters, so a muted private chat stays silent too; the notice names neither
    // the sender nor the chat.
    if (isPrivate)
        return LocalNotice{i18n::t("common.appName"), i18n::t("im.desktopNotify.newMsgBody")};
    const bool group = m.sessionType() == 3;
    QString label = qstr(m.senderNickname());
    if (label.isEmpty()) label = i18n::t("im.desktopNotify.newMsg");
    QString title = label;
    if (group) {
        title = conversation ? textAt(*conversation, "showName") : QString();
        if (title.isEmpty()) title = i18n::t("im.desktopNotify.groupChat");
    }
    if (hidePreview) return LocalNotice{title, i18n::t("im.desktopNotify.newMsgBody")};
    QString body;
    if (atMe) body += i18n::t("app.im.notifyRules.atMe");
    // A group notice has the chat's name as its title, so the body must say who wrote: nickname
    // Ann and summary hello give "Ann: hello", after the mention mark if there is one.
    if (group && !isChannel) body += label + QStringLiteral(": ");
    body += msg_rules::summaryOf(m.json(), myUserID);
    // A notice shows a few lines at most; a peer's text of any length stays
    // that small on its way to the desktop.
    return LocalNotice{text_util::headOf(title, kNoticeTitleUnits), text_util::headOf(body, kNoticeBodyUnits)};
}

}  // namespace notify_rules

void NoticeBook::add(const QString& conversationID, const QString& clientMsgID,
                     const QString& body) {
    auto& list = byChat_[conversationID];
    list.append({clientMsgID, body});
    byMsg_.insert(clientMsgID, conversationID);
    // The 51st notice of a chat pushes out its oldest, whose id must leave the other map as well,
    // or a later revoke would still find it.
    if (list.size() > kMaxPerChat) {
        const QString dropped = list.takeFirst().first;
        byMsg_.remove(dropped);
    }
}

int NoticeBook::count(const QString& conversationID) const {
    auto it = byChat_.find(conversationID);
    return it == byChat_.end() ? 0 : int(it->size());
}

std::optional<NoticeBook::Revoked> NoticeBook::revoke(const QString& clientMsgID) {
    auto at = byMsg_.find(clientMsgID);
    if (at == byMsg_.end()) return std::nullopt;
    // Copied first, because the erase below makes the iterator invalid.
    const QString conv = *at;
    byMsg_.erase(at);
    auto it = byChat_.find(conv);
    if (it == byChat_.end()) return Revoked{conv, std::nullopt, 0};
    // With bodies A, B and C, revoking C leaves 2 and makes B the newest body. Revoking a chat's
    // last notice drops the chat's entry and answers 0 with no body.
    it->removeIf([&](const auto& p) { return p.first == clientMsgID; });
    Revoked out{conv, std::nullopt, int(it->size())};
    if (it->isEmpty())
        byChat_.erase(it);
    else
        out.newestBody = it->last().second;
    return out;
}

void NoticeBook::clear(const QString& conversationID) {
    // The ids are read from the chat's list, so they have to go before the list does.
    for (const auto& p : byChat_.value(conversationID)) byMsg_.remove(p.first);
    byChat_.remove(conversationID);
}

void NoticeBook::clearAll() {
    byChat_.clear();
    byMsg_.clear();
}

}  // namespace fenk
