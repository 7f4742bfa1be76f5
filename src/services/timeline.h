#pragma once
// The chat timeline (day separators, service lines, runs of joined messages),
// the delivery state of the user's own messages, and time labels. Times are
// milliseconds since the epoch shown in local time.
#include "imsdk/im_types.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace fenk {

// The light view of a message the timeline works on.
struct MsgLite {
    QString sendID;
    qint64 time = 0;  // send time, else creation time, else 0
    int contentType = 101;
    int status = 2;  // 1 sending, 2 sent, 3 failed
    bool isRead = false;
    bool isTip = false;  // one of the app's own tip messages, shown as a service line
    std::optional<imsdk::ImMessage> message;
};

enum class Delivery { sending, sent, read, allRead, failed };
enum class ItemKind { date, message, service };

struct TimelineItem {
    ItemKind kind = ItemKind::message;
    QString label;  // separator text; "" for other kinds
    std::optional<MsgLite> msg;
    bool mine = false;
    bool startsRun = false;
    bool endsRun = false;
};

// A group conversation's latest message, for the chat list's read ticks.
struct GroupLatest {
    QString conversationID;
    std::optional<MsgLite> latest;
    qint64 seq = 0;
};

namespace timeline {

QString timeLabel(qint64 timeMs);  // "HH:mm"
QString dateLabel(qint64 dayMs, qint64 nowMs);

std::optional<Delivery> delivery(const MsgLite& m, const std::optional<QString>& me);
std::optional<Delivery> groupDelivery(const MsgLite& m, const std::optional<QString>& me,
                                      std::optional<int> readCount, int total);
// (conversation id, seq) of the latest messages whose group read count is worth fetching; at
// most 50.
QList<std::pair<QString, qint64>> groupsToCheck(const QList<GroupLatest>& entries,
                                                const std::optional<QString>& me);

bool isServiceLine(const MsgLite& m);
bool joins(const MsgLite* a, const MsgLite* b);
QList<TimelineItem> buildTimeline(const QList<MsgLite>& messages, const std::optional<QString>& me,
                                  qint64 nowMs);

}  // namespace timeline

namespace read_time {
// The read-receipt time: today / yesterday / month-day / full date, each with the time.
QString readTimeLabel(std::optional<qint64> timeMs);
}  // namespace read_time

}  // namespace fenk
