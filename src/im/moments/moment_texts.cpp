/*
 * Builds the localized lines and the picture size that screens show for moments records. Each
 * function works from its arguments, apart from the language and, in the short momentTime, the
 * clock. Dates are compared as local calendar days, while the recent steps of momentTime use
 * elapsed time. Visibility texts are put together in stages, from ids to names, then through
 * nameList to one line with its heading.
 */
#include "im/moments/moment_texts.h"

#include "engine/clock.h"
#include "services/i18n.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace fenk::moments {

using i18n::t;

namespace {

// Counts date changes, not spans of 24 hours: 23:50 to 00:10 the next day is 1.
qint64 daysBetween(const QDateTime& earlier, const QDateTime& later) {
    return earlier.toLocalTime().date().daysTo(later.toLocalTime().date());
}

// Every date text gets the month as a number ("m") and as the app language's
// short month name ("mon"), so a pack can write dates one way everywhere.
QString momentMonthName(int month) {
    return i18n::currentLocale().standaloneMonthName(month, QLocale::ShortFormat);
}

}  // namespace

QString momentTime(const QDateTime& time, const QDateTime& now) {
    const qint64 ms = time.msecsTo(now);
    const qint64 minutes = ms / 60000;
    // A time in the future gives a negative count and also reads as just now.
    if (minutes < 1) return t("im.moments.justNow");
    const qint64 hours = minutes / 60;
    if (hours < 1) return t("im.moments.minutesAgo", {{"n", minutes}});
    if (hours < 24) return t("im.moments.hoursAgo", {{"n", hours}});
    // Hours win over the calendar: 21 hours ago reads as hours even if that was yesterday. From
    // Monday 23:00 to Wednesday 01:00 is 26 hours but two dates, so it gets a date.
    if (daysBetween(time, now) == 1) return t("im.moments.yesterday");
    const QDate d = time.toLocalTime().date();
    if (d.year() == now.toLocalTime().date().year())
        return t("im.moments.dateMD", {{"m", d.month()}, {"mon", momentMonthName(d.month())}, {"d", d.day()}});
    return t("im.moments.dateYMD", {{"y", d.year()}, {"m", d.month()}, {"mon", momentMonthName(d.month())}, {"d", d.day()}});
}

QString momentTime(const QDateTime& time) {
    return momentTime(time, Clock::I().now());
}

std::pair<QString, QString> albumDate(const QDateTime& time, const QDateTime& now) {
    return albumDate(time.toLocalTime().date(), now.toLocalTime().date());
}

std::pair<QString, QString> albumDate(const QDate& day, const QDate& today) {
    // A day after today gives a negative count and is shown as day and month.
    const qint64 days = day.daysTo(today);
    if (days == 0) return {t("im.timeline.today"), QString()};
    if (days == 1) return {t("im.moments.yesterday"), QString()};
    return {QString::number(day.day()), albumMonth(day.month())};
}

QString albumMonth(int month) {
    return t("app.im.moments.monthShort", {{"m", month}, {"mon", momentMonthName(month)}});
}

bool sameDay(const QDateTime& a, const QDateTime& b) {
    return a.toLocalTime().date() == b.toLocalTime().date();
}

QString rangeLabel(const QString& range) {
    if (range == QLatin1String("6m")) return t("im.moments.range6m");
    if (range == QLatin1String("1m")) return t("im.moments.range1m");
    if (range == QLatin1String("3d")) return t("im.moments.range3d");
    return t("im.moments.rangeAll");
}

QString nameList(const QStringList& names) {
    const QString sep = t("im.moments.listSep");
    // Four names are all listed; with five, the first four are shown and n is 5, the full count,
    // not the one left over.
    if (names.size() < 5) return names.join(sep);
    return t("app.im.moments.listMore", {{"names", names.mid(0, 4).join(sep)}, {"n", names.size()}});
}

QString visibilitySummary(const MomentVisibility& v, const QList<MomentTag>& tags, const NameFn& nameOf) {
    // Private and square are tested first because restricted() is false for them too, and they
    // would otherwise read as public.
    if (v.mode == QLatin1String("private")) return t("im.moments.private");
    if (v.mode == QLatin1String("square")) return t("im.moments.square");
    if (!v.restricted()) return t("im.moments.public");
    QHash<QString, QString> tagNames;
    for (const MomentTag& tag : tags) tagNames.insert(tag.id, tag.name);
    QStringList names;
    // Tag ids with no known tag are skipped, since there is no name to show; users without a name
    // function appear by id.
    for (const QString& id : v.tags)
        if (tagNames.contains(id)) names << tagNames.value(id);
    for (const QString& user : v.users) names << (nameOf ? nameOf(user) : user);
    const QString head =
        t(v.mode == QLatin1String("include") ? "im.moments.includeTitle" : "im.moments.excludeTitle");
    if (names.isEmpty()) return head;
    return t("app.im.moments.headNames", {{"head", head}, {"names", nameList(names)}});
}

QString noteSummary(const MomentNote& note) {
    if (note.kind == QLatin1String("like")) return t("im.moments.noteLike");
    if (note.kind == QLatin1String("reply")) return t("im.moments.noteReply", {{"text", note.text}});
    if (note.kind == QLatin1String("story_comment"))
        return t("im.moments.noteStoryComment", {{"text", note.text}});
    if (note.kind == QLatin1String("mention")) return t("im.moments.noteMention");
    // An unknown kind shows the note's own text.
    return note.text;
}

std::optional<QString> previewImage(const MomentPost& post) {
    if (post.media.isEmpty()) return std::nullopt;
    const QString& picture = post.media.front().cover();
    // A video without a poster gives no preview, even when later media have pictures.
    if (picture.isEmpty()) return std::nullopt;
    return picture;
}

// The second part is set only for a reply. The name function must not be empty here.
std::pair<QString, std::optional<QString>> commentHead(const MomentComment& c, const NameFn& nameOf) {
    std::optional<QString> to;
    if (!c.replyTo.isEmpty()) to = nameOf(c.replyTo);
    return {nameOf(c.user), to};
}

QSizeF singleMediaSize(const MomentMedia& media, double side) {
    // With no usable size, a square of three quarters of the side is used.
    if (media.w < 1 || media.h < 1) return {0.75 * side, 0.75 * side};
    // The ratio is held between 1:3 and 3:1. With side 300, a 4000 by 1000 picture counts as 3 and
    // gives 300 by 100; 600 by 800 gives 225 by 300.
    const double r = std::clamp(double(media.w) / double(media.h), 1.0 / 3.0, 3.0);
    if (r >= 1) return {side, side / r};
    return {r * side, side};
}

}  // namespace fenk::moments
