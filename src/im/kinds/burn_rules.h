#pragma once
// Burn-after-reading and view-once: the "ex" options "burn" and "once", the
// burn tip payloads and their service lines.
#include "util/json_read.h"

#include <QStringList>
#include <optional>
#include <utility>

namespace fenk::burn {

using kinds::Msg;

std::string exWithBurn(const std::optional<std::string>& ex, int seconds);
std::string exWithOnce(const std::optional<std::string>& ex);

int burnSecondsOf(const Msg& m);
bool isBurn(const Msg& m);
bool isOnce(const Msg& m);

// Seconds of a "fenk.burn" notice (0 for off or a bad value), or none.
std::optional<int> burnNoticeOf(const Msg& m);
// (kept message id, keep) of a "fenk.burn.keep" tip, or none.
std::optional<std::pair<QString, bool>> burnKeepOf(const Msg& m);
bool isBurnShot(const Msg& m);
bool isBurnTip(const Msg& m);

std::string burnShotData();
std::string burnKeepData(const QString& clientMsgID, bool keep);

std::optional<QString> burnTipTextOf(const Msg& m, const std::optional<QString>& me);
QString burnTipText(const Msg& m, int seconds, const std::optional<QString>& me);
QString burnLabel(int seconds);
QString onceLabel(const Msg& m, bool bare);
std::optional<QString> keepMenuId(const Msg& m, bool kept);
bool burnOffered(bool enabled, bool peerIsBot, bool isGroup, const QString& peer);
QStringList mediaUrlsOf(const Msg& m);

// "si_" conversation id of me and a peer; none without me or peer.
std::optional<QString> peerConversationID(const std::optional<QString>& me, const QString& peer);
// The one-to-one chat of a received message (sessionType 1, both ids set).
std::optional<QString> messageChatID(const Msg& m);

// Offline push info that never shows the content.
struct PushInfo {
    QString title;
    QString desc;
    QString ex;
    bool operator==(const PushInfo&) const = default;
};

}  // namespace fenk::burn
