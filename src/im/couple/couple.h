#pragma once
// Couple tips (the service message the back end posts into a one-to-one chat
// when a pair is invited, answered, changed or ended), days together and the
// daily milestone chip. Pure functions; "today" is the local calendar day.
#include "api/records/pair_records.h"
#include "util/json_read.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace fenk::couple {

using kinds::Msg;

struct CoupleTip {
    QString kind = QStringLiteral("couple");
    QString op{};  // "invite", "accept", "decline", "cancel", "date", "propose", "end"
    QString since{}, to{};
};

struct CoupleMilestone {
    qint64 days = 0;
    qint64 years = 0;  // whole years on an anniversary, else 0
};

std::optional<CoupleTip> coupleTipOf(const Msg& m);
inline bool isCoupleTip(const Msg& m) {
    return coupleTipOf(m).has_value();
}
std::optional<QString> coupleTipText(const Msg& m, const std::optional<QString>& me,
                                     const std::optional<QString>& peerName);
bool coupleTipAnswerable(const Msg& m, const std::optional<QString>& me, const api::PairsStatus& status);

// "YYYY-MM-DD" exactly, and a real day; none otherwise.
std::optional<QDate> parseDay(const QString& text);
QString formatDay(const QDate& day);
// The local calendar day of an instant.
QDate localDay(const QDateTime& now);
qint64 daysTogether(const QString& since, const QDateTime& now);
std::optional<CoupleMilestone> milestone(const QString& since, const QDateTime& now);
QString milestoneText(const CoupleMilestone& m);
QString milestoneKey(const QString& me, const QString& peer, const QDateTime& now);
QString daysText(const api::Pair& pair, const QDateTime& now);
std::optional<QString> pendingText(const api::Pair& pair);

}  // namespace fenk::couple
