#pragma once
// One page of message rows found by the back end, as IM message records.
#include "imsdk/im_types.h"
#include "util/json.h"

#include <QList>
#include <optional>

namespace fenk {

struct MsgPage {
    QList<imsdk::ImMessage> messages;
    qint64 next = 0;  // cursor of the next page; 0: no further page
    // conv: the searched conversation; without one rows read as group messages.
    static MsgPage fromJson(const Json& reply, const std::optional<QString>& conv = std::nullopt);
};

namespace msg_search {
// The row as a sent message of its kind, or nullopt when it cannot be one.
std::optional<imsdk::ImMessage> messageFromRow(const Json& row, const std::optional<QString>& conv);
}  // namespace msg_search

}  // namespace fenk
