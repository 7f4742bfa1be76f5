#pragma once
// Rules over one IM message record: its conversation, one-line summary,
// plain text, service line, edit and revoke rights, edited copies, server
// sequence numbers, and the back end's edit and delete notices.
#include "im/kinds/conversation_id.h"
#include "im/kinds/kind_hooks.h"
#include "services/timeline.h"

#include <qcoro/qcorotask.h>
#include <QSet>

#include <functional>
#include <vector>

namespace fenk {

struct EditNotice {
    QString conversationID, clientMsgID, text;
    qint64 editedAt = 0;  // when the back end stored it (ms), 0 when not given
    bool operator==(const EditNotice&) const = default;
};

namespace msg_rules {

using kinds::Me;
using kinds::Msg;
using kinds::OptText;

QString summaryOf(const Msg& m, const Me& me, bool hideBurn = true,
                  const OptText& peerName = std::nullopt);
QString textOf(const Msg& m);
QString copyTextOf(const Msg& m);
MsgLite liteOf(const Msg& m);
QString serviceText(const Msg& m, const Me& me, const OptText& peerName = std::nullopt);
std::optional<QString> mergedJoinGroup(const Msg& m);

// The object of a business notice: JSON text (decoded again while it is
// text), with an object carried as text in "detail" unwrapped.
std::optional<Json> noticeObject(const std::string& text);
std::optional<EditNotice> parseEditNotice(const std::string& text);
std::optional<std::pair<QString, QSet<qint64>>> parseDeleteNotice(const std::string& text);

void applySeqs(std::vector<Json>& targets, const std::vector<Json>& fetched);
std::vector<Json> unsequenced(const std::vector<Json>& messages, const Me& me);
using Refetch = std::function<QCoro::Task<std::optional<Json>>()>;
QCoro::Task<qint64> serverSeq(Json m, Refetch refetch);

Json withEditedText(const Msg& m, const QString& text);
bool editableKind(const Msg& m);
bool canEdit(const Msg& m, const Me& me, bool enabled, int minutes);
bool canRevoke(const Msg& m, const Me& me, int roleLevel, qint64 windowMs);

}  // namespace msg_rules
}  // namespace fenk
