#pragma once
// The pair pieces of one chat screen: the couple tip's accept and decline
// buttons (painted with the row), the day's milestone chip above the list and
// its closing for the day, and keeping the header's heart, streak badge and
// together line in step with the pairs and streaks stores.
#include "ui/chat/feature/chat_feature.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace fenk::api {
struct Pair;
}

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::couple {

class MilestoneChip;

class ChatCouple : public QObject, public ChatFeature {
    Q_OBJECT
public:
    // Lives as long as the page.
    explicit ChatCouple(ChatPage& page);

    static ChatCouple* of(const ChatPage* page);

    void fillRow(const imsdk::ImMessage& message, RowState& state) const override;
    bool rowAction(const QString& key, const RowHit& hit) override;

    // The pair of a one-to-one chat, and whether it is a couple.
    const api::Pair* _pair() const;
    bool _withPartner() const;
    bool milestoneHidden() const { return _milestoneHidden; }
    MilestoneChip* chip() const { return chip_; }
    // The close button of the chip: hidden now and for the rest of the day.
    void _closeMilestone();

private:
    void _loadMilestoneHide();
    void follow();
    void refreshChip();

    ChatPage& page_;
    MilestoneChip* chip_ = nullptr;
    bool _milestoneHidden = false;
};

}  // namespace fenk::ui::chat::couple
