#pragma once
// The invitation card that a live-share invitation tip draws in the chat's
// message list (painted with the list, no widget per row): who invites, for
// how long, and by the share's state accept/decline, cancel, open the map, or
// what became of it. Clicks come back as row actions ("liveOp", "liveOpen").
#include "api/records/live_records.h"
#include "ui/chat/row_painter.h"

#include <memory>
#include <vector>

class QObject;

namespace fenk {
class LiveShares;
}

namespace fenk::ui::location {

struct LiveCardModel {
    LiveCardKind kind = LiveCardKind::done;
    QString stateText, title, duration, share;
};

// The card of an invitation tip; none for any other message.
std::optional<LiveCardModel> liveCardModel(const Json& message, const std::optional<QString>& me,
                                           const LiveShares& store, const std::vector<Json>& messages,
                                           const QString& fallbackName);

// The painted card; null when the message is no invitation or rowMedia
// belongs to no chat screen (the row then stays a plain tip line).
std::unique_ptr<chat::RowLayout> layoutLiveInviteCard(const imsdk::ImMessage& m,
                                                      const chat::RowState& state, int width,
                                                      QObject* rowMedia);

}  // namespace fenk::ui::location
