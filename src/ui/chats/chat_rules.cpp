#include "ui/chats/chat_rules.h"

#include "api/reply_reader.h"
#include "engine/clock.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/live_shares.h"
#include "im/kinds/live_tips.h"
#include "im/kinds/pins.h"
#include "im/kinds/typing.h"
#include "services/i18n.h"
#include "util/text/text_util.h"
#include "ui/chats/chats_env.h"

#include <QDateTime>

namespace fenk::chats_tab {

namespace {
constexpr int kListLineUnits = 300;
}  // namespace

QString listTime(qint64 ms) {
    return listTime(ms, Clock::I().nowMs());
}

QString listTime(qint64 ms, qint64 nowMs) {
    if (ms < 1) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    const QDate day = at.date(), today = now.date();
    if (day == today) return at.toString(QStringLiteral("HH:mm"));
    // Days between the two local midnights; a future date counts as recent too.
    if (day.daysTo(today) < 7)
        return i18n::t("app.chatsTab.weekday" + QString::number(day.dayOfWeek()));
    if (day.year() == today.year())
        return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
    return QStringLiteral("%1/%2/%3").arg(day.year()).arg(day.month()).arg(day.day());
}

std::vector<ImConversation> filterChats(const std::vector<ImConversation>& list,
                                        const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return list;
    std::vector<ImConversation> out;
    for (const auto& c : list)
        if (QString::fromStdString(c.showName()).toLower().contains(q)) out.push_back(c);
    return out;
}

QString unreadText(qint64 count) {
    return count >= 1000 ? QStringLiteral("999+") : QString::number(count);
}

QString cappedText(qint64 count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QHash<QString, qint64>& knownSeqs() {
    static QHash<QString, qint64> seqs;
    return seqs;
}

Observable<GroupReads>& groupReads() {
    static Observable<GroupReads> reads;
    return reads;
}

qint64 seqOf(const ImMessage& m) {
    if (m.seq() >= 1) return m.seq();
    return knownSeqs().value(QString::fromStdString(m.clientMsgID()), 0);
}

MsgLite lite(const ImMessage& m) {
    MsgLite l;
    l.sendID = QString::fromStdString(m.sendID());
    l.time = m.sendTime();
    l.contentType = int(m.integer("contentType", 0));
    l.status = int(m.integer("status", 2));
    l.isRead = api::flag(m.json(), "isRead");
    l.isTip = false;
    return l;
}

std::optional<Delivery> tickOf(const ImConversation& c, const ImMessage& m, bool channel,
                               const RowContext& ctx) {
    if (m.isEmpty() || channel || !ctx.me) return std::nullopt;
    if (QString::fromStdString(m.sendID()) != *ctx.me || m.contentType() >= 1000)
        return std::nullopt;
    const Json& j = m.json();
    if (pins::isPinTip(j) || kinds::hookIsCoupleTip(j) || live::isLiveTip(j) ||
        kinds::hookIsNoteTip(j))
        return std::nullopt;
    const MsgLite l = lite(m);
    if (c.conversationType() != imsdk::kSessionGroup) return timeline::delivery(l, ctx.me);
    if (ctx.reads) {
        auto it = ctx.reads->constFind(QString::fromStdString(c.conversationID()));
        if (it != ctx.reads->constEnd() && it->seq == seqOf(m))
            return timeline::groupDelivery(l, ctx.me, int(it->read), int(it->total));
    }
    return timeline::groupDelivery(l, ctx.me, std::nullopt, 0);
}

ChatRow rowOf(const ImConversation& c, const RowContext& ctx) {
    ChatRow r;
    r.id = QString::fromStdString(c.conversationID());
    const QString userID = QString::fromStdString(c.userID());
    const QString groupID = QString::fromStdString(c.groupID());
    r.avatarID = !userID.isEmpty() ? userID : !groupID.isEmpty() ? groupID : r.id;
    r.name = QString::fromStdString(c.showName());
    r.faceURL = QString::fromStdString(c.faceURL());
    r.muted = c.recvMsgOpt() != 0;
    r.group = c.conversationType() == imsdk::kSessionGroup;
    r.channel = r.group && ui::chats::hooks().isChannel && ui::chats::hooks().isChannel(groupID);
    r.pinned = c.isPinned();
    const int at = c.groupAtType();
    r.mention = at >= 1 && at <= 3;
    const qint64 unread = c.unreadCount();
    r.time = listTime(c.latestMsgSendTime(), ctx.nowMs);
    r.timeAccent = unread >= 1 && !r.muted;
    if (unread >= 1) r.unread = unreadText(unread);
    r.showPin = unread == 0 && r.pinned;
    if (!r.group && !userID.isEmpty()) {
        const auto& h = ui::chats::hooks();
        r.couple = h.isCouple && h.isCouple(userID);
        r.liveShare = ctx.live && ctx.live->activeWith(userID).has_value();
        if (h.streakBadge) r.streak = h.streakBadge(userID);
    }

    const ImMessage m = c.latestMsg();
    const QString draft = QString::fromStdString(c.draftText());
    std::optional<Typing> typing;
    if (!r.channel && ctx.typing) typing = ctx.typing->of(r.id);
    if (typing) {
        r.lineKind = ChatRow::Line::typing;
        r.line = typing->label();
    } else if (!draft.isEmpty()) {
        r.lineKind = ChatRow::Line::draft;
        r.line = draft;
    } else if (!m.isEmpty()) {
        const QString clientMsgID = QString::fromStdString(m.clientMsgID());
        const auto& preview = ui::chats::hooks().channelPreview;
        if (r.channel && preview)
            r.line = preview(m.json(), ctx.me.value_or(QString()), groupID);
        else
            r.line = msg_rules::summaryOf(m, ctx.me, true,
                                          r.group ? std::nullopt : std::optional<QString>(r.name));
        const int type = m.contentType();
        if (!r.channel && ctx.edits && ctx.edits->contains(clientMsgID) &&
            (type == 101 || type == 106 || type == 114))
            r.line = ctx.edits->value(clientMsgID);
        if (r.group && !r.channel && !m.sendID().empty() && type < 1000 &&
            !pins::isPinTip(m.json())) {
            const QString sender = QString::fromStdString(m.sendID());
            const QString prefix = ctx.me && sender == *ctx.me
                                       ? i18n::t("im.serviceText.you")
                                       : QString::fromStdString(m.senderNickname());
            if (!prefix.isEmpty()) r.line = prefix + ": " + r.line;
        }
    }
    // One line shows far less than this; the list elides what is left.
    r.line = text_util::headOf(r.line, kListLineUnits);
    r.line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    r.tick = tickOf(c, m, r.channel, ctx);
    return r;
}

}  // namespace fenk::chats_tab
