/*
 * Turns a list of messages into timeline rows and works out delivery states and time labels.
 * buildTimeline makes one pass in the given order, asking localDate for the day, isServiceLine for
 * the row kind and joins for the run edges; it does not sort, so messages out of time order would
 * repeat day separators. Day labels are measured against a time the caller passes in, while
 * readTimeLabel asks Clock.
 */
#include "services/timeline.h"
#include "services/local_date.h"

#include "engine/clock.h"
#include "services/i18n.h"

#include <QDateTime>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace fenk {
namespace {

bool isMine(const MsgLite& m, const std::optional<QString>& me) {
    return me && m.sendID == *me;
}

}  // namespace

namespace timeline {

QDate localDate(qint64 ms) {
    // Zone changes fall on quarter hours; a quarter with a change inside is
    // converted each time. Entries expire so that a change of the system's
    // zone shows within seconds.
    constexpr qint64 kQuarterMs = 15 * 60 * 1000, kDayMs = 24LL * 3600 * 1000;
    constexpr auto kKeep = std::chrono::seconds(5);
    struct Entry {
        // No real quarter number comes near this minimum, so it marks an empty entry.
        qint64 quarter = std::numeric_limits<qint64>::min();
        qint64 offsetMs = 0;
    };
    // One cache per thread, so lookups need no lock.
    thread_local std::array<Entry, 64> entries;
    thread_local std::chrono::steady_clock::time_point filled{};
    const auto now = std::chrono::steady_clock::now();
    if (now - filled > kKeep) {
        entries.fill(Entry{});
        filled = now;
    }
    // Rounds down for times before 1970 too: -1 ms gives quarter -1, where plain division would
    // give 0 and mix it with the first quarter after the epoch.
    const qint64 quarter = ms >= 0 ? ms / kQuarterMs : -((-ms + kQuarterMs - 1) / kQuarterMs);
    // The low six bits pick the slot, also for negative quarters. Quarters 64 apart share one, so
    // the stored number is compared before use.
    Entry& e = entries[size_t(quarter & 63)];
    if (e.quarter != quarter) {
        const qint64 start = quarter * kQuarterMs;
        const int first = QDateTime::fromMSecsSinceEpoch(start).offsetFromUtc();
        const int last = QDateTime::fromMSecsSinceEpoch(start + kQuarterMs - 1).offsetFromUtc();
        if (first != last) return QDateTime::fromMSecsSinceEpoch(ms).date();
        e = {quarter, qint64(first) * 1000};
    }
    // Adding the offset lets plain day arithmetic give the local date: 23:30 UTC on 1 January 1970
    // at +1 h is 88,200,000 ms, which is day 1, 2 January.
    const qint64 local = ms + e.offsetMs;
    const qint64 day = local >= 0 ? local / kDayMs : -((-local + kDayMs - 1) / kDayMs);
    return QDate(1970, 1, 1).addDays(day);
}

QString timeLabel(qint64 timeMs) {
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm"));
}

QString dateLabel(qint64 dayMs, qint64 nowMs) {
    const QDate day = localDate(dayMs);
    if (day == localDate(nowMs)) return i18n::t(QStringLiteral("im.timeline.today"));
    if (day == localDate(nowMs - 24LL * 3600 * 1000))
        return i18n::t(QStringLiteral("im.timeline.yesterday"));
    if (day.year() == localDate(nowMs).year())
        return i18n::t(QStringLiteral("im.timeline.monthDay"),
                       {{"m", day.month()}, {"d", day.day()}});
    return i18n::t(QStringLiteral("im.timeline.fullDate"),
                   {{"y", day.year()}, {"m", day.month()}, {"d", day.day()}});
}

std::optional<Delivery> delivery(const MsgLite& m, const std::optional<QString>& me) {
    if (!isMine(m, me)) return std::nullopt;
    if (m.status == 1) return Delivery::sending;
    if (m.status == 3) return Delivery::failed;
    // Any status other than 1 and 3 counts as sent.
    return m.isRead ? Delivery::read : Delivery::sent;
}

std::optional<Delivery> groupDelivery(const MsgLite& m, const std::optional<QString>& me,
                                      std::optional<int> readCount, int total) {
    const auto own = delivery(m, me);
    if (!own || *own == Delivery::sending || *own == Delivery::failed) return own;
    // The read count alone decides here; isRead is ignored. With a total of 5, a count of 3 gives
    // read and 5 gives allRead. A total of 0 or less never gives allRead.
    if (readCount && *readCount > 0)
        return total > 0 && *readCount >= total ? Delivery::allRead : Delivery::read;
    return Delivery::sent;
}

QList<std::pair<QString, qint64>> groupsToCheck(const QList<GroupLatest>& entries,
                                                const std::optional<QString>& me) {
    QList<std::pair<QString, qint64>> out;
    for (const auto& e : entries) {
        // The limit counts accepted entries, so skipped ones do not use it up.
        if (out.size() >= 50) break;
        if (!e.latest || !me || e.latest->sendID != *me) continue;
        if (e.latest->status != 2 || e.seq <= 0 || e.latest->contentType >= 1000 || e.latest->isTip)
            continue;
        out.append({e.conversationID, e.seq});
    }
    return out;
}

bool isServiceLine(const MsgLite& m) {
    return m.contentType >= 1000 || m.isTip;
}

bool joins(const MsgLite* a, const MsgLite* b) {
    // A null pointer stands for no neighbour, which makes the first and last messages run edges.
    if (!a || !b || isServiceLine(*a) || isServiceLine(*b)) return false;
    // Exactly five minutes still joins. The gap is taken between neighbours, so messages at 10:00,
    // 10:04 and 10:08 form one run although it spans eight minutes.
    return a->sendID == b->sendID && localDate(a->time) == localDate(b->time) &&
           std::llabs(a->time - b->time) <= 300'000;
}

QList<TimelineItem> buildTimeline(const QList<MsgLite>& messages, const std::optional<QString>& me,
                                  qint64 nowMs) {
    QList<TimelineItem> items;
    std::optional<QDate> separatorDay;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MsgLite& m = messages[i];
        const QDate day = localDate(m.time);
        if (!separatorDay || *separatorDay != day) {
            TimelineItem sep;
            sep.kind = ItemKind::date;
            sep.label = dateLabel(m.time, nowMs);
            items << sep;
            separatorDay = day;
        }
        TimelineItem item;
        item.msg = m;
        if (isServiceLine(m)) {
            item.kind = ItemKind::service;
        } else {
            // Neighbours come from the message list, not from items, so a separator in between is
            // not seen; joins compares the days itself.
            const MsgLite* before = i > 0 ? &messages[i - 1] : nullptr;
            const MsgLite* after = i + 1 < messages.size() ? &messages[i + 1] : nullptr;
            item.kind = ItemKind::message;
            item.mine = isMine(m, me);
            item.startsRun = !joins(before, &m);
            item.endsRun = !joins(&m, after);
        }
        items << item;
    }
    return items;
}

}  // namespace timeline

namespace read_time {

QString readTimeLabel(std::optional<qint64> timeMs) {
    // A time of 0 means unknown, as in MsgLite, and gives no label.
    if (!timeMs || *timeMs == 0) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*timeMs);
    const QDateTime now = Clock::I().now();
    // Hours between the two local midnights, so a daylight-saving change does not shift the count.
    const qint64 hours = at.date().startOfDay().secsTo(now.date().startOfDay()) / 3600;
    // Midnights around a clock change lie 23 or 25 hours apart; rounding makes both one day, where
    // whole division would turn 23 hours into 0.
    const qint64 days = std::llround(double(hours) / 24.0);
    const QString time = timeline::timeLabel(*timeMs);
    const QDate d = at.date();
    if (days == 0) return i18n::t(QStringLiteral("readTime.today"), {{"time", time}});
    if (days == 1) return i18n::t(QStringLiteral("readTime.yesterday"), {{"time", time}});
    if (d.year() == now.date().year())
        return i18n::t(QStringLiteral("readTime.sameYear"),
                       {{"m", d.month()}, {"d", d.day()}, {"time", time}});
    return i18n::t(QStringLiteral("readTime.otherYear"),
                   {{"y", d.year()}, {"m", d.month()}, {"d", d.day()}, {"time", time}});
}

}  // namespace read_time
}  // namespace fenk
