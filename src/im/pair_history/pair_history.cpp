/*
 * Turns pair records into what a history list, a yearly ring and a shareable card show: typed
 * milestones and stats, translated texts and covered days. The date work starts from pairSpan,
 * which gives a record's inclusive day range; coveredPart cuts that to one year, and yearArcs and
 * ringYear turn the cut into fractions of the year. The functions keep no state and return new
 * values, so the caller's history stays as it was, and the current time is passed in where it
 * matters.
 */
#include "im/pair_history/pair_history.h"

#include "api/reply_reader.h"
#include "im/couple/couple.h"
#include "im/pairs/pairs.h"
#include "services/i18n.h"

#include <algorithm>
#include <set>

namespace fenk::pair_history {

using i18n::t;

namespace {

// Anything but a string reads as empty, which the code below treats as absent.
QString text(const Json& j, const char* key) {
    const Json& v = api::member(j, key);
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

QString kindWithEmoji(const QString& kind) {
    return pairs::pairKindName(kind) + " " + pairs::pairEmoji(kind);
}

// First and last covered day of a year (0-based, inclusive), or none.
std::optional<std::pair<int, int>> coveredPart(const Span& s, int year) {
    if (year < s.from.year() || year > s.to.year()) return std::nullopt;
    // A span that began in an earlier year starts at day 0, and one that runs on ends on the
    // year's last day: 30 Dec 2023 to 2 Jan 2024 covers 363 to 364 of 2023 and 0 to 1 of 2024.
    const int first = s.from.year() < year ? 0 : s.from.dayOfYear() - 1;
    const int last = s.to.year() > year ? daysOfYear(year) - 1 : s.to.dayOfYear() - 1;
    return std::pair{first, last};
}

}  // namespace

std::optional<PairMilestone> PairMilestone::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    PairMilestone m{text(j, "type"), text(j, "date"), text(j, "kind"), text(j, "by"),
                    api::asInteger(api::member(j, "n")).value_or(0)};
    // The type is the one required field, since titles and card marks are chosen by it; the others
    // fall back to empty or 0.
    if (m.type.isEmpty()) return std::nullopt;
    return m;
}

std::optional<PairStats> PairStats::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    return PairStats{api::asInteger(api::member(j, "messages")).value_or(0),
                     api::asInteger(api::member(j, "photos")).value_or(0)};
}

QList<PairMilestone> milestonesOf(const api::PairRecord& r) {
    QList<PairMilestone> out;
    if (r.milestones.is_array())
        for (const Json& item : r.milestones)
            if (auto m = PairMilestone::fromJson(item)) out << *m;
    return out;
}

std::optional<PairStats> statsOf(const api::PairRecord& r) {
    // An empty object means no stats. Without this check fromJson would turn it into zero messages
    // and zero photos.
    if (r.stats.is_object() && r.stats.empty()) return std::nullopt;
    return PairStats::fromJson(r.stats);
}

QList<api::PairRecord> shownEnded(const api::PairHistory& h) {
    QList<api::PairRecord> out;
    for (const auto& r : h.ended)
        if (!r.hidden) out << r;
    return out;
}

QList<api::PairRecord> hiddenEnded(const api::PairHistory& h) {
    QList<api::PairRecord> out;
    for (const auto& r : h.ended)
        if (r.hidden) out << r;
    return out;
}

QList<api::PairRecord> forRings(const api::PairHistory& h) {
    // Active pairs come first, and ringYear keeps this order in its entries.
    return h.active + shownEnded(h);
}

// Only ended records are searched; an id that isn't among them gives an unchanged copy.
api::PairHistory withHidden(const api::PairHistory& h, const QString& id, bool hidden) {
    api::PairHistory out = h;
    for (auto& r : out.ended)
        if (r.id == id) r.hidden = hidden;
    return out;
}

api::PairHistory without(const api::PairHistory& h, const QString& id) {
    api::PairHistory out = h;
    out.ended.removeIf([&](const api::PairRecord& r) { return r.id == id; });
    return out;
}

QString groupedNumber(qint64 n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Going from the right keeps the remaining positions valid: 1234567 becomes 1234,567 and then
    // 1,234,567. Stopping at 0 keeps a comma off the front of 123.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, ',');
    return n < 0 ? "-" + digits : digits;
}

// Joins the words after the last middle dot with no-break spaces, so a wrapped line can break
// before the tail but not inside it. The separator's own spaces stay ordinary to leave that break
// possible.
QString keepTail(const QString& text) {
    const QString sep = QStringLiteral(" \u00B7 ");
    const qsizetype at = text.lastIndexOf(sep);
    if (at < 0) return text;
    const qsizetype cut = at + sep.size();
    QString tail = text.mid(cut);
    tail.replace(' ', QChar(0x00A0));
    return text.left(cut) + tail;
}

QString statsText(const PairStats& s) {
    // Each count is its own text so each takes its own singular.
    const QString messages = t("pairsHist.statsMsgs", {{"n", groupedNumber(s.messages)}});
    if (s.photos < 1) return keepTail(messages);
    const QString photos = t("pairsHist.statsPhotos", {{"n", groupedNumber(s.photos)}});
    return keepTail(t("pairsHist.stats", {{"messages", messages}, {"photos", photos}}));
}

QString rangeText(const api::PairRecord& r) {
    if (r.ended)
        return keepTail(t("pairsHist.range", {{"since", r.since}, {"end", r.endDate}, {"n", r.days}}));
    return keepTail(t("pairsHist.sinceNow", {{"since", r.since}, {"n", r.days}}));
}

QString milestoneTitle(const PairMilestone& m, bool isCouple) {
    const QString& type = m.type;
    if (type == "friend") return t("pairsHist.m.friend");
    if (type == "start") {
        if (m.kind.isEmpty()) return t("pairsHist.m.startPlain");
        return t("pairsHist.m.start", {{"kind", pairs::pairKindName(m.kind)}}) + " " + pairs::pairEmoji(m.kind);
    }
    if (type == "anniv") return t("pairsHist.m.anniv");
    if (type == "kind")
        return t("pairsHist.m.kind", {{"kind", pairs::pairKindName(m.kind)}}) + " " + pairs::pairEmoji(m.kind);
    if (type == "days") return t(isCouple ? "pairsHist.m.daysCouple" : "pairsHist.m.days", {{"n", m.n}});
    if (type == "years") return t("pairsHist.m.years", {{"n", m.n}});
    if (type == "public") return t("pairsHist.m.public");
    if (type == "end") return t("pairsHist.m.end", {{"n", m.n}});
    if (type == "today") return t("pairsHist.m.today", {{"n", m.n}});
    // A type not listed above still gets a title: its kind if it has one, otherwise the raw type.
    return m.kind.isEmpty() ? type : kindWithEmoji(m.kind);
}

QString milestoneNote(const PairMilestone& m) {
    QString who;
    // The value becomes part of a translation key, so only known ones are let through; "admin"
    // counts for an end alone. Anything else leaves just the date.
    const bool meOrPeer = m.by == "me" || m.by == "peer";
    if (m.type == "start" && meOrPeer)
        who = t("pairsHist.by." + m.by);
    else if (m.type == "kind" && meOrPeer)
        who = t("pairsHist.kindBy." + m.by);
    else if (m.type == "end" && (meOrPeer || m.by == "admin"))
        who = t("pairsHist.endBy." + m.by);
    if (who.isEmpty()) return m.date;
    return keepTail(m.date + " \u00B7 " + who);
}

QString cardDate(const QString& day) {
    QString out = day;
    return out.replace('-', '.');
}

QString cardMarkLabel(const PairMilestone& m) {
    if (m.type == "friend") return t("pairsHist.m.friend");
    if (m.type == "start") return m.kind.isEmpty() ? t("pairsHist.m.startPlain") : pairs::pairKindName(m.kind);
    if (m.type == "kind") return pairs::pairKindName(m.kind);
    if (m.type == "anniv") return t("pairsHist.m.anniv");
    if (m.type == "days") return t("pairsHist.ring.days", {{"n", m.n}});
    if (m.type == "years") return t("pairsHist.m.years", {{"n", m.n}});
    if (m.type == "today") return t("im.timeline.today");
    return cardDate(m.date);
}

// Picks at most five milestones for the card, leaving out "public" and "anniv". The input is taken
// to run from oldest to newest.
QList<PairMilestone> cardMarks(const QList<PairMilestone>& milestones) {
    QList<int> candidates;
    for (int i = 0; i < milestones.size(); ++i)
        if (milestones[i].type != "public" && milestones[i].type != "anniv") candidates << i;
    QList<PairMilestone> out;
    if (candidates.size() <= 5) {
        for (int i : candidates) out << milestones[i];
        return out;
    }
    // The first and last candidates are kept whatever their type.
    std::set<int> keep{candidates.front(), candidates.back()};
    const auto newestFirst = [&](const char* type) {
        QList<int> found;
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
            if (milestones[*it].type == type) found << *it;
        return found;
    };
    // The remaining places go to kind changes, the newest "years", the newest "days", then starts
    // and the older anniversaries. For start, days, kind, years, years, kind, today (0 to 6), the
    // ends 0 and 6 are joined by 5, 2 and 4. Other types, such as "friend", can only appear at an
    // end.
    QList<int> order = newestFirst("kind");
    const QList<int> years = newestFirst("years"), days = newestFirst("days");
    if (!years.isEmpty()) order << years.front();
    if (!days.isEmpty()) order << days.front();
    order << newestFirst("start") << years << days;
    // Positions may repeat in the order; the set ignores them, so a repeat uses up no place.
    for (int pos : order) {
        if (keep.size() >= 5) break;
        keep.insert(pos);
    }
    // Walking the candidates again restores the order of the input.
    for (int i : candidates)
        if (keep.count(i)) out << milestones[i];
    return out;
}

std::optional<Span> pairSpan(const api::PairRecord& r, const QDateTime& now) {
    const auto from = couple::parseDay(r.since);
    const auto to = r.ended ? couple::parseDay(r.endDate) : std::optional<QDate>(couple::localDay(now));
    // A start and end on the same day is a valid span of one day; a day that can't be parsed or an
    // end before the start gives none.
    if (!from || !to || *to < *from) return std::nullopt;
    return Span{*from, *to};
}

int daysOfYear(int year) {
    return QDate(year, 1, 1).daysTo(QDate(year + 1, 1, 1));
}

QList<YearArc> yearArcs(const api::PairRecord& r, const QDateTime& now) {
    QList<YearArc> out;
    const auto span = pairSpan(r, now);
    if (!span) return out;
    // Both ends are clamped, so a far-off date in a record can't make the loop run over thousands
    // of years.
    const int first = std::max(kFirstPairYear, span->from.year());
    const int last = std::min(now.toLocalTime().date().year(), span->to.year());
    for (int y = first; y <= last; ++y) {
        const auto part = coveredPart(*span, y);
        if (!part) continue;
        // Kept as a double so that the divisions below give fractions. The + 1 makes the end
        // exclusive: 1 to 31 January 2023 runs from 0 to 31/365, and a full year from 0 to 1.
        const double total = daysOfYear(y);
        out << YearArc{part->first / total, (part->second + 1) / total, y};
    }
    return out;
}

QList<int> ringYears(const QList<api::PairRecord>& records, const QDateTime& now) {
    // Start and end days come from the server: only the years a start day can
    // have (from 1970, as the date picker offers, to this year) get a chip.
    const int first = kFirstPairYear, last = now.toLocalTime().date().year();
    std::set<int> years;
    for (const auto& r : records) {
        if (r.hidden) continue;
        if (const auto span = pairSpan(r, now))
            for (int y = std::max(first, span->from.year()); y <= std::min(last, span->to.year()); ++y) years.insert(y);
    }
    // Read backwards, the ordered set gives each year once, newest first.
    return QList<int>(years.rbegin(), years.rend());
}

RingYear ringYear(const QList<api::PairRecord>& records, int year, const QDateTime& now) {
    const int total = daysOfYear(year);
    // Marks each day once however many pairs share it: spans over days 0 to 9 and 5 to 14 give two
    // entries of 10 days, but a total of 15.
    std::vector<bool> covered(size_t(total), false);
    RingYear out{year, {}, 0};
    for (const auto& r : records) {
        if (r.hidden) continue;
        const auto span = pairSpan(r, now);
        if (!span) continue;
        const auto part = coveredPart(*span, year);
        if (!part) continue;
        for (int d = part->first; d <= part->second; ++d) covered[size_t(d)] = true;
        out.entries << RingEntry{r.kind, part->second - part->first + 1, double(part->first) / total,
                                 double(part->second + 1) / total};
    }
    out.days = int(std::count(covered.begin(), covered.end(), true));
    return out;
}

// An argument left unset keeps the current value. The peer choice is carried over as it is, and
// goes through withPeer because it depends on the record.
PairCardOptions PairCardOptions::copyWith(std::optional<PairCardStyle> s, std::optional<bool> sq,
                                          std::optional<bool> st) const {
    PairCardOptions o = *this;
    if (s) o.style = *s;
    if (sq) o.square = *sq;
    if (st) o.stats = *st;
    return o;
}

PairCardOptions PairCardOptions::withPeer(bool wanted, const api::PairRecord& r) const {
    PairCardOptions o = *this;
    // The wish alone isn't enough: the pair must still be active and its record must allow it, so
    // this has to be asked again for each record.
    o.showPeer = wanted && !r.ended && r.canShowPeer;
    return o;
}

}  // namespace fenk::pair_history
