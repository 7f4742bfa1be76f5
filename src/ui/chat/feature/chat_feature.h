#pragma once
// The one way a feature plugs into the chat screen. A feature (pins, burn,
// search, translation, reactions, bot extras, live location; later calls,
// channel posts, story replies, note cards) is its own object in its own
// folder and keeps its own state. Through its ChatPage it reads the
// conversation and the loaded messages (conv, messages, stateOf), hears of
// their changes (the signals paged, arrived, receiptsArrived, rebuilt), and
// adds to the screen only through the page's slots: a banner
// (bannerSlot), the bar over the list (pinBarSlot), the composer area
// (composerSlot), a more-menu entry (frame::ChatFrame::moreActions), a
// message-menu entry (menu::chatMenuExtras) and what it overrides here.
// A feature registers itself with ChatPage::addFeature when it is made.
#include "ui/chat/row_painter.h"

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat {

class ChatFeature {
public:
    virtual ~ChatFeature() = default;
    // What the feature adds to a message's row (marks, chips, translation).
    // Asked for every row laid out or painted, so it must be cheap.
    virtual void fillRow(const imsdk::ImMessage& message, RowState& state) const {
        (void)message;
        (void)state;
    }
    // A click on a part of a row that this feature drew; true when handled.
    virtual bool rowAction(const QString& key, const RowHit& hit) {
        (void)key;
        (void)hit;
        return false;
    }
};

}  // namespace fenk::ui::chat
