#pragma once
// Pins: the "fenk.pin" tip and its line, pin records, which messages may be
// pinned, the pin bar's title, segments and hide rule, and the test for the
// app's own tip messages.
#include "util/json_read.h"

#include <QHash>
#include <QList>
#include <optional>
#include <utility>

namespace fenk {

struct Pin {
    QString clientMsgID;
    qint64 seq = 0, at = 0;
    bool forAll = false;
    static Pin fromJson(const Json& j);
};

struct PinQuery {
    bool same = false, canPinAll = false;
    QString version;
    QList<Pin> pins;
    static PinQuery fromJson(const Json& j);
};

namespace pins {

using kinds::Msg;
using Me = std::optional<QString>;

std::optional<std::pair<QString, qint64>> pinTipOf(const Msg& m);
bool isPinTip(const Msg& m);
std::optional<QString> pinTipText(const Msg& m, const Me& me,
                                  const std::optional<QString>& summary = std::nullopt);
QString pinExcerpt(const QString& text);
bool isFenkTip(const Msg& m);
QString pinBarTitle(int index, int count);
std::pair<int, int> pinSegments(int count, int index);
qint64 newestPinAt(const QList<Pin>& pins);
QString pinHideKey(const QString& userID, const QString& conversationID);
bool pinBarHidden(std::optional<qint64> hiddenAt, const QList<Pin>& pins);
// (count for everyone, count for me)
std::pair<int, int> unpinAllChoices(const QList<Pin>& pins, bool mayPinForAll);
std::optional<QString> pinMenuId(const Msg& m, bool canUnpin, bool isPinned, bool isRevoked);
bool pinnable(const Msg& m, bool isRevoked);

// clientMsgID of a pinned message to its one-line summary; the IM session
// empties it when the account changes.
QHash<QString, QString>& pinSummaries();

}  // namespace pins
}  // namespace fenk
