/*
 * Turns couple tips in message records into typed values and chat wording, and derives day counts
 * and milestones from a pair's start date. The tip functions go through coupleTipOf first, so a
 * record it rejects yields no text and cannot be answered. The day counts go through parseDay and
 * localDay, so a malformed date counts as zero days and brings no milestone. Nothing is stored
 * here: the user, the pair status and the current time come in as arguments.
 */
#include "im/couple/couple.h"

#include "im/pairs/pairs.h"
#include "services/i18n.h"

#include <QRegularExpression>

namespace fenk::couple {

using i18n::t;

// Content type 110 carries the tip as its custom data; type 101 nests it under "fenkTip" in ex.
// The substring tests only spare records without the marker a JSON parse; the "type" field decides
// afterwards.
std::optional<CoupleTip> coupleTipOf(const Msg& m) {
    std::optional<Json> object;
    const int type = kinds::contentType(m);
    if (type == 110) {
        const std::string data = kinds::customData(m);
        if (data.find("fenk.couple") != std::string::npos) object = kinds::decodeObject(data);
    } else if (type == 101) {
        const std::string ex = kinds::exText(m);
        if (ex.find("fenkTip") != std::string::npos)
            if (auto outer = kinds::decodeObject(ex))
                if (const Json* tip = kinds::objAt(*outer, "fenkTip")) object = *tip;
    }
    if (!object || kinds::str(*object, "type") != QLatin1String("fenk.couple")) return std::nullopt;
    const auto op = kinds::strOpt(*object, "op");
    if (!op) return std::nullopt;
    CoupleTip tip;
    // "p:invite" and "invite" both give "invite"; a bare "p:" leaves nothing and is rejected
    // below.
    tip.op = op->startsWith(QLatin1String("p:")) ? op->mid(2) : *op;
    if (tip.op.isEmpty()) return std::nullopt;
    const QString kind = kinds::str(*object, "kind");
    // An empty kind must not overwrite the struct's default, "couple".
    if (!kind.isEmpty()) tip.kind = kind;
    tip.since = kinds::str(*object, "since");
    tip.to = kinds::str(*object, "to");
    return tip;
}

std::optional<QString> coupleTipText(const Msg& m, const std::optional<QString>& me,
                                     const std::optional<QString>& peerName) {
    const auto tip = coupleTipOf(m);
    if (!tip) return std::nullopt;
    const bool mine = me && kinds::sendID(m) == *me;
    // The other person: the chat's peer when I sent the tip, else its sender
    // (whose nickname the record may lack; the chat's peer is the sender then).
    QString name = mine ? QString() : kinds::str(m, "senderNickname");
    if (name.isEmpty()) name = peerName.value_or(QString());
    if (name.isEmpty()) name = t("im.serviceText.other");
    const QString suffix = mine ? QStringLiteral("Me") : QStringLiteral("Other");
    const QString& op = tip->op;
    if (op == QLatin1String("propose")) {
        // A proposed kind wins over a proposed date when the tip has both.
        if (!tip->to.isEmpty())
            return t("pairs.tip.proposeKind" + suffix, {{"name", name}, {"kind", pairs::pairKindName(tip->to)}});
        if (!tip->since.isEmpty()) return t("pairs.tip.proposeSince" + suffix, {{"name", name}, {"date", tip->since}});
        return t("im.summary.message");
    }
    if (op == QLatin1String("end"))
        return t("pairs.tip.end" + suffix, {{"name", name}, {"kind", pairs::pairKindName(tip->kind)}});
    // Couple tips show the date, other kinds show the kind's name, each from its own key family.
    // The "date" op exists for couples only; an op not matched here gets the generic message text.
    const bool couple = tip->kind == QLatin1String("couple");
    const QVariantMap params = couple ? QVariantMap{{"name", name}, {"date", tip->since}}
                                      : QVariantMap{{"name", name}, {"kind", pairs::pairKindName(tip->kind)}};
    const QString head = couple ? QStringLiteral("couple.tip.") : QStringLiteral("pairs.tip.");
    if (op == QLatin1String("accept")) return t(head + "accept", params);
    if (op == QLatin1String("invite") || op == QLatin1String("decline") || op == QLatin1String("cancel") ||
        (couple && op == QLatin1String("date")))
        return t(head + op + suffix, params);
    return t("im.summary.message");
}

// The tip alone is not enough, since an old invite stays in the chat: the status must still hold
// an incoming request from the sender and no pair with them.
bool coupleTipAnswerable(const Msg& m, const std::optional<QString>& me, const api::PairsStatus& status) {
    const auto tip = coupleTipOf(m);
    if (!tip || tip->op != QLatin1String("invite") || !me || me->isEmpty()) return false;
    const QString sender = kinds::sendID(m);
    if (sender.isEmpty() || sender == *me) return false;
    return status.incomingFrom(sender) && !status.has(sender);
}

std::optional<QDate> parseDay(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto match = re.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int y = match.captured(1).toInt(), mo = match.captured(2).toInt(), d = match.captured(3).toInt();
    const QDate day(y, mo, d);
    // The pattern accepts "2023-02-30"; this check is what turns it down.
    if (!day.isValid() || day.year() != y || day.month() != mo || day.day() != d) return std::nullopt;
    return day;
}

QString formatDay(const QDate& day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QChar('0'))
        .arg(day.month(), 2, 10, QChar('0'))
        .arg(day.day(), 2, 10, QChar('0'));
}

QDate localDay(const QDateTime& now) {
    return now.toLocalTime().date();
}

qint64 daysTogether(const QString& since, const QDateTime& now) {
    const auto start = parseDay(since);
    if (!start) return 0;
    // The first day counts as day 1, so a pair that began today gives 0 + 1 = 1. A start date in
    // the future gives 0 or less and is returned as 0.
    const qint64 n = start->daysTo(localDay(now)) + 1;
    return n < 1 ? 0 : n;
}

std::optional<CoupleMilestone> milestone(const QString& since, const QDateTime& now) {
    const auto start = parseDay(since);
    const qint64 n = daysTogether(since, now);
    if (!start || n == 0) return std::nullopt;
    const QDate today = localDay(now);
    // Tested before the hundreds, so a day that is both shows the years. A start on 29 February
    // matches in leap years only.
    if (today.year() > start->year() && today.month() == start->month() && today.day() == start->day())
        return CoupleMilestone{n, today.year() - start->year()};
    // With a start of 2024-01-01, day 100 falls on 2024-04-09, 99 days later.
    if (n % 100 == 0) return CoupleMilestone{n, 0};
    return std::nullopt;
}

QString milestoneText(const CoupleMilestone& m) {
    if (m.years < 1) return t("couple.milestoneDays", {{"n", m.days}});
    return t("couple.milestoneYears", {{"n", m.years}});
}

QString milestoneKey(const QString& me, const QString& peer, const QDateTime& now) {
    return QStringLiteral("couple.milestone.") + me + "." + peer + "." + formatDay(localDay(now));
}

QString daysText(const api::Pair& pair, const QDateTime& now) {
    return t(pair.kind == QLatin1String("couple") ? "pairs.daysCouple" : "pairs.days",
             {{"n", daysTogether(pair.since, now)}});
}

// A pending change of kind wins over one of date; a change with neither has no text.
std::optional<QString> pendingText(const api::Pair& pair) {
    if (!pair.pending) return std::nullopt;
    const api::PairChange& c = *pair.pending;
    if (!c.kind.isEmpty())
        return t(c.byMe ? "pairs.waitingKind" : "pairs.askKind", {{"kind", pairs::pairKindName(c.kind)}});
    if (!c.since.isEmpty()) return t(c.byMe ? "pairs.waitingSince" : "pairs.askSince", {{"date", c.since}});
    return std::nullopt;
}

}  // namespace fenk::couple
