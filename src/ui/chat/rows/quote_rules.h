#pragma once
// Quotes in rows: the message a reply quotes, the service line that stands
// in a revoked message's place (the message with its content dropped, so its
// place, seq and sender stay), and a quote's small picture.
#include "imsdk/im_types.h"

#include <QString>

#include <optional>

namespace fenk::ui::chat::rows {

// The quote element's message for quotes (114), the mention element's for
// mentions (106); none otherwise.
std::optional<imsdk::ImMessage> quotedOf(const imsdk::ImMessage& m);
// Its clientMsgID, "" when the message quotes nothing.
QString quotedIDOf(const imsdk::ImMessage& m);

imsdk::ImMessage revokeNotice(const imsdk::ImMessage& m, const std::optional<QString>& revokerID,
                              const std::optional<QString>& revokerNickname);

}  // namespace fenk::ui::chat::rows
