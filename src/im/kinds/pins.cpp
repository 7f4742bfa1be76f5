/*
 * Reads pin records and pin tips from JSON and decides what the pin bar and message menu may show.
 * Tip text flows from pinTipOf through pinTipText, which takes a summary from the caller or from
 * the shared pinSummaries map and shortens it with pinExcerpt. The menu choice rests on pinnable,
 * which in turn uses isFenkTip to keep the app's own tips from being pinned. Apart from that map,
 * the functions work only on their arguments.
 */
#include "im/kinds/pins.h"

#include "im/kinds/burn_rules.h"
#include "im/kinds/kind_hooks.h"
#include "im/kinds/live_tips.h"
#include "services/i18n.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace fenk {

using namespace kinds;

Pin Pin::fromJson(const Json& j) {
    return Pin{idText(j, "clientMsgID"), num(j, "seq", 0), num(j, "at", 0), isTrue(j, "forAll")};
}

PinQuery PinQuery::fromJson(const Json& j) {
    PinQuery q;
    q.same = isTrue(j, "same");
    q.version = idText(j, "version");
    // A boolean "canPinAll" wins, even when false; if it is absent or of another type, "canPin"
    // decides. The object test comes first because a key can only be found in an object.
    auto canPinAll = j.is_object() ? j.find("canPinAll") : j.end();
    q.canPinAll = j.is_object() && canPinAll != j.end() && canPinAll->is_boolean()
                      ? canPinAll->get<bool>()
                      : isTrue(j, "canPin");
    if (const Json* list = arrAt(j, "pins"))
        for (const Json& e : *list)
            if (e.is_object() && !idText(e, "clientMsgID").isEmpty()) q.pins << Pin::fromJson(e);
    return q;
}

namespace pins {

QHash<QString, QString>& pinSummaries() {
    static QHash<QString, QString> map;
    return map;
}

std::optional<std::pair<QString, qint64>> pinTipOf(const Msg& m) {
    auto p = customPayload(m, "fenk.pin", "fenk.pin");
    if (!p) return std::nullopt;
    const QString id = str(*p, "id");
    if (id.isEmpty()) return std::nullopt;
    return std::make_pair(id, num(*p, "seq", 0));
}

bool isPinTip(const Msg& m) {
    return pinTipOf(m).has_value();
}

// A summary passed in wins over the map even when it is blank, and blank text selects the line
// without an excerpt. With no account or no sender the tip is worded as someone else's.
std::optional<QString> pinTipText(const Msg& m, const Me& me,
                                  const std::optional<QString>& summary) {
    auto tip = pinTipOf(m);
    if (!tip) return std::nullopt;
    const QString sender = sendID(m);
    const bool mine = !sender.isEmpty() && me && *me == sender;
    QString name = str(m, "senderNickname");
    if (name.isEmpty()) name = i18n::t("im.serviceText.other");
    const QString text = summary ? *summary : pinSummaries().value(tip->first);
    if (!text.trimmed().isEmpty()) {
        const QString excerpt = pinExcerpt(text);
        if (mine) return i18n::t("chat.pin.tipMe", {{"text", excerpt}});
        return i18n::t("chat.pin.tipOther", {{"name", name}, {"text", excerpt}});
    }
    if (mine) return i18n::t("chat.pin.tipMeAny");
    return i18n::t("chat.pin.tipOtherAny", {{"name", name}});
}

// Whitespace runs become one space before counting, so line breaks can't use up the excerpt. The
// cut falls on a grapheme boundary, which keeps joined emoji and accents whole. Twenty graphemes
// come back unchanged; twenty-one become the first twenty plus an ellipsis.
QString pinExcerpt(const QString& text) {
    static const QRegularExpression space(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString t = QString(text).replace(space, QStringLiteral(" ")).trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, t);
    int count = 0;
    for (qsizetype pos = graphemes.toNextBoundary(); pos > 0; pos = graphemes.toNextBoundary()) {
        if (++count == 20) {
            if (pos < t.size()) return t.left(pos) + QStringLiteral("…");
            break;
        }
    }
    return t;
}

bool isFenkTip(const Msg& m) {
    return burn::isBurnTip(m) || isPinTip(m) || hookIsCoupleTip(m) || live::isLiveTip(m) ||
           hookIsNoteTip(m);
}

QString pinBarTitle(int index, int count) {
    if (count < 2) return i18n::t("chat.pin.title");
    return i18n::t("chat.pin.titleN", {{"n", index + 1}});
}

// Returns how many segments to draw and which one is active, with a window of at most four. For
// count 10 and index 5, s is 2 and the result is {4, 3}; for index 1, s is 0 and the result is {4,
// 1}.
std::pair<int, int> pinSegments(int count, int index) {
    if (count <= 0) return {0, 0};
    const int i = std::clamp(index, 0, count - 1);
    if (count <= 4) return {count, i};
    const int s = std::clamp(i - 3, 0, count - 4);
    return {4, i - s};
}

qint64 newestPinAt(const QList<Pin>& pins) {
    qint64 newest = 0;
    for (const Pin& p : pins) newest = std::max(newest, p.at);
    return newest;
}

QString pinHideKey(const QString& userID, const QString& conversationID) {
    return "pin.hide." + userID + '.' + conversationID;
}

// Hiding lasts until a later pin arrives: hidden at 100, the bar stays away for a newest pin at
// 100 and returns for one at 101.
bool pinBarHidden(std::optional<qint64> hiddenAt, const QList<Pin>& pins) {
    return hiddenAt && *hiddenAt > 0 && *hiddenAt >= newestPinAt(pins);
}

// Of five pins with two not marked forAll, the result is {3, 2}, or {0, 2} without the right to
// unpin for everyone.
std::pair<int, int> unpinAllChoices(const QList<Pin>& pins, bool mayPinForAll) {
    const int mine =
        int(std::count_if(pins.begin(), pins.end(), [](const Pin& p) { return !p.forAll; }));
    return {mayPinForAll ? int(pins.size()) - mine : 0, mine};
}

// A pinned message is not tested with pinnable again, so it can still be unpinned if it no longer
// qualifies. A revoked one gets neither entry.
std::optional<QString> pinMenuId(const Msg& m, bool canUnpin, bool isPinned, bool isRevoked) {
    if (!isPinned) return pinnable(m, isRevoked) ? std::optional<QString>("pin") : std::nullopt;
    return !isRevoked && canUnpin ? std::optional<QString>("unpin") : std::nullopt;
}

// Needs status 2, a positive seq and a clientMsgID, the two values a Pin record uses to point at
// its message. Burn and once messages are refused, as are content types from 1000 up.
bool pinnable(const Msg& m, bool isRevoked) {
    if (isRevoked || contentType(m) >= 1000 || num(m, "status", 0) != 2) return false;
    if (seqOf(m) <= 0 || clientMsgID(m).isEmpty()) return false;
    return !burn::isBurn(m) && !burn::isOnce(m) && !isFenkTip(m);
}

}  // namespace pins
}  // namespace fenk
