#pragma once
// Pair history: the timeline lines, pair-card marks and dates, the arcs of a
// pair's years and the relation rings of a year, computed from the history
// records the back end sends. Pure functions; days are "YYYY-MM-DD" texts.
#include "api/records/pair_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

namespace fenk::pair_history {

struct PairMilestone {
    QString type{}, date{}, kind{}, by{};
    qint64 n = 0;
    // None unless an object with a non-empty text "type".
    static std::optional<PairMilestone> fromJson(const Json& j);
};

struct PairStats {
    qint64 messages = 0, photos = 0;
    static std::optional<PairStats> fromJson(const Json& j);
};

// The readable milestones and statistics of a relation record.
QList<PairMilestone> milestonesOf(const api::PairRecord& r);
std::optional<PairStats> statsOf(const api::PairRecord& r);

QList<api::PairRecord> shownEnded(const api::PairHistory& h);
QList<api::PairRecord> hiddenEnded(const api::PairHistory& h);
// Active records, then the shown ended ones.
QList<api::PairRecord> forRings(const api::PairHistory& h);
api::PairHistory withHidden(const api::PairHistory& h, const QString& id, bool hidden);
api::PairHistory without(const api::PairHistory& h, const QString& id);

QString groupedNumber(qint64 n);
// The text after the last " · " never wraps.
QString keepTail(const QString& text);
QString statsText(const PairStats& stats);
QString rangeText(const api::PairRecord& r);
QString milestoneTitle(const PairMilestone& m, bool isCouple);
QString milestoneNote(const PairMilestone& m);
QString cardDate(const QString& day);
QString cardMarkLabel(const PairMilestone& m);
// At most five marks for a card, in list order.
QList<PairMilestone> cardMarks(const QList<PairMilestone>& milestones);

struct Span {
    QDate from{}, to{};
};
std::optional<Span> pairSpan(const api::PairRecord& r, const QDateTime& now);
int daysOfYear(int year);
struct YearArc {
    double from = 0, to = 0;
    int year = 0;
};
// The first year a pair can start in (the app's date picker offers no
// earlier day, the back end takes none); years before it and after now are
// never drawn, whatever day a record names.
constexpr int kFirstPairYear = 1970;
QList<YearArc> yearArcs(const api::PairRecord& r, const QDateTime& now);
QList<int> ringYears(const QList<api::PairRecord>& records, const QDateTime& now);
struct RingEntry {
    QString kind{};
    int days = 0;
    double from = 0, to = 0;
};
struct RingYear {
    int year = 0;
    QList<RingEntry> entries{};
    int days = 0;
};
RingYear ringYear(const QList<api::PairRecord>& records, int year, const QDateTime& now);

enum class PairCardStyle { line, calendar, ring };
struct PairCardOptions {
    PairCardStyle style = PairCardStyle::line;
    bool square = false, showPeer = false, stats = true;
    PairCardOptions copyWith(std::optional<PairCardStyle> style, std::optional<bool> square,
                             std::optional<bool> stats) const;
    PairCardOptions withPeer(bool wanted, const api::PairRecord& r) const;
};

}  // namespace fenk::pair_history
