/*
 * Gives code that holds an imsdk::ImMessage the same rule functions as code that holds plain JSON.
 * Each overload hands m.json() to the function of the same name and passes its answer back, so a
 * rule is changed in the JSON form and not here. withEditedText also turns the resulting JSON back
 * into an ImMessage. The default arguments stand here as well, so callers of the typed form depend
 * on these values.
 */
#pragma once
// The message rules over the client layer's typed records: thin overloads
// that read the record's JSON form.
#include "im/kinds/burn.h"
#include "im/kinds/caption.h"
#include "im/kinds/msg_rules.h"
#include "im/kinds/pins.h"
#include "services/stickers.h"
#include "im/kinds/typing.h"
#include "imsdk/im_types.h"

namespace fenk {

namespace msg_rules {
using imsdk::ImMessage;
inline QString conversationIdOf(const ImMessage& m) {
    return conversationIdOf(m.json());
}
// hideBurn replaces a burn message's content with a fixed preview; a once message gets its own
// preview even when hideBurn is false.
inline QString summaryOf(const ImMessage& m, const Me& me, bool hideBurn = true,
                         const OptText& peerName = std::nullopt) {
    return summaryOf(m.json(), me, hideBurn, peerName);
}
inline QString textOf(const ImMessage& m) {
    return textOf(m.json());
}
inline QString copyTextOf(const ImMessage& m) {
    return copyTextOf(m.json());
}
inline MsgLite liteOf(const ImMessage& m) {
    return liteOf(m.json());
}
inline QString serviceText(const ImMessage& m, const Me& me,
                           const OptText& peerName = std::nullopt) {
    return serviceText(m.json(), me, peerName);
}
inline std::optional<QString> mergedJoinGroup(const ImMessage& m) {
    return mergedJoinGroup(m.json());
}
// The edit is made on a copy of the JSON, so m keeps its old text and the caller has to use the
// returned record.
inline ImMessage withEditedText(const ImMessage& m, const QString& text) {
    return ImMessage(withEditedText(m.json(), text));
}
inline bool editableKind(const ImMessage& m) {
    return editableKind(m.json());
}
inline bool canEdit(const ImMessage& m, const Me& me, bool enabled, int minutes) {
    return canEdit(m.json(), me, enabled, minutes);
}
// The window is in milliseconds here, while canEdit takes minutes. It limits the user's own
// messages; for other senders roleLevel decides.
inline bool canRevoke(const ImMessage& m, const Me& me, int roleLevel, qint64 windowMs) {
    return canRevoke(m.json(), me, roleLevel, windowMs);
}
}  // namespace msg_rules

namespace burn {
inline bool isBurn(const imsdk::ImMessage& m) {
    return isBurn(m.json());
}
inline bool isOnce(const imsdk::ImMessage& m) {
    return isOnce(m.json());
}
inline bool isBurnTip(const imsdk::ImMessage& m) {
    return isBurnTip(m.json());
}
}  // namespace burn

namespace pins {
inline bool isFenkTip(const imsdk::ImMessage& m) {
    return isFenkTip(m.json());
}
inline bool pinnable(const imsdk::ImMessage& m, bool isRevoked) {
    return pinnable(m.json(), isRevoked);
}
}  // namespace pins

namespace stickers {
inline std::optional<Sticker> stickerOf(const imsdk::ImMessage& m) {
    return stickerOf(m.json());
}
}  // namespace stickers

namespace caption {
inline QString captionOf(const imsdk::ImMessage& m) {
    return captionOf(m.json());
}
}  // namespace caption

}  // namespace fenk
