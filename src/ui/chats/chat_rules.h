#pragma once
// The rules of the conversation list that hold without a view: list times,
// the search filter, badge texts, the delivery tick of a row, and what one
// row shows (ChatRow), derived from a conversation record.
#include "api/records/message_records.h"
#include "imsdk/im_types.h"
#include "services/timeline.h"
#include "util/observable.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace fenk {
class LiveShares;
class TypingBoard;
}

namespace fenk::chats_tab {

using imsdk::ImConversation;
using imsdk::ImMessage;
using GroupReads = QHash<QString, api::GroupRead>;

// Local-time label of a list row: "" for 0, "HH:mm" today, the weekday
// within a week, "M/D" this year, else "YYYY/M/D".
QString listTime(qint64 ms);
QString listTime(qint64 ms, qint64 nowMs);
// Conversations whose name contains the trimmed query, any case.
std::vector<ImConversation> filterChats(const std::vector<ImConversation>& list,
                                        const QString& query);

// The unread count of a row ("999+" from 1000) and of a folder tab or the
// contacts button ("99+" from 100).
QString unreadText(qint64 count);
QString cappedText(qint64 count);

// Server sequence numbers of the user's own group messages learned by
// look-up; per account (cleared when the account stops).
QHash<QString, qint64>& knownSeqs();
// The last read counts fetched for groups, replaced as a whole.
Observable<GroupReads>& groupReads();

qint64 seqOf(const ImMessage& m);
MsgLite lite(const ImMessage& m);

// What the row of one conversation shows.
struct ChatRow {
    enum class Line { summary, typing, draft };
    QString id, avatarID, name, faceURL;
    bool group = false, channel = false, muted = false, pinned = false;
    bool mention = false;
    // One-to-one marks after the name: a couple's heart, an active live
    // location share, the streak badge text.
    bool couple = false, liveShare = false;
    QString streak;
    QString time;
    bool timeAccent = false;
    Line lineKind = Line::summary;
    QString line;  // summary, typing label, or the draft text
    QString unread;
    bool showPin = false;
    std::optional<Delivery> tick;
    bool operator==(const ChatRow&) const = default;
};

struct RowContext {
    std::optional<QString> me;
    qint64 nowMs = 0;
    const QHash<QString, QString>* edits = nullptr;
    const TypingBoard* typing = nullptr;
    const GroupReads* reads = nullptr;
    const LiveShares* live = nullptr;
};

ChatRow rowOf(const ImConversation& c, const RowContext& context);
// The delivery tick of a conversation's latest message; none when not shown.
std::optional<Delivery> tickOf(const ImConversation& c, const ImMessage& m, bool channel,
                               const RowContext& context);

}  // namespace fenk::chats_tab
