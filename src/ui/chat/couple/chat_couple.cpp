/*
 * Ties one chat page to the pair and streak stores: it decides which rows carry answer buttons,
 * carries out a click on them, and shows or hides the milestone strip above the message area.
 * Changes of the pairs store and of the message selection lead to follow(), which redraws the tip
 * rows, refreshes the frame and ends in refreshChip(), where the strip's text and visibility are
 * worked out. In a group chat the constructor stops after registering the feature, so chip_ stays
 * null and nothing is connected.
 */
#include "ui/chat/couple/chat_couple.h"

#include "engine/clock.h"
#include "im/couple/couple.h"
#include "im/pairs/pairs.h"
#include "im/streaks/streaks.h"
#include "services/preferences.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/couple/couple_hooks.h"
#include "ui/chat/couple/milestone_chip.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/message_list.h"
#include "ui/chat/search/chat_search.h"
#include "ui/kit/lifetime.h"

#include <QBoxLayout>

namespace fenk::ui::chat::couple {

ChatCouple::ChatCouple(ChatPage& page) : QObject(&page), page_(page) {
    setObjectName("chatCouple");
    page_.addFeature(this);
    if (page_.who().isGroup()) return;
    // Between the pin bar and the list.
    chip_ = new MilestoneChip;
    // Hidden explicitly before it joins the layout, so it does not appear along with the page
    // before refreshChip() has decided.
    chip_->hide();
    auto* column = page_.bodyLayout();
    // The position is looked up because other parts insert rows into the same column (the frame
    // puts two at its top). The layout also gives the chip its parent, which then owns it.
    column->insertWidget(column->indexOf(page_.messageArea()), chip_);
    connect(chip_, &MilestoneChip::closeRequested, this, &ChatCouple::_closeMilestone);
    connect(chip_, &MilestoneChip::opened, this,
            [this] { openPairPage(&page_, page_.who().peer.value_or(QString())); });
    // Two things can be missing: the hook itself, which would throw if called while empty, and the
    // store it returns.
    if (auto* pairStore = coupleHooks().pairs ? coupleHooks().pairs() : nullptr)
        connect(pairStore, &pairs::Pairs::changed, this, &ChatCouple::follow);
    // Streaks show only in the header, so neither the rows nor the chip are touched here.
    if (auto* streakStore = coupleHooks().streaks ? coupleHooks().streaks() : nullptr)
        connect(streakStore, &streaks::Streaks::changed, this, [this] {
            if (auto* frame = page_.frame()) frame->refresh();
        });
    // Buttons and the chip stay off while messages are picked or searched.
    if (auto* frame = page_.frame()) {
        connect(frame->menu(), &menu::ChatMenu::selectionChanged, this, &ChatCouple::follow);
        connect(frame->search(), &frame::ChatSearch::modeChanged, this, &ChatCouple::refreshChip);
    }
    // Must come before refreshChip(), or a chip already closed today would be shown again.
    _loadMilestoneHide();
    refreshChip();
}

ChatCouple* ChatCouple::of(const ChatPage* page) {
    // Relies on the constructor having made the page the parent and set this object name; a rename
    // there makes every lookup answer null.
    return page ? page->findChild<ChatCouple*>("chatCouple", Qt::FindDirectChildrenOnly) : nullptr;
}

const api::Pair* ChatCouple::_pair() const {
    return page_.who().isGroup() ? nullptr : pairWith(page_.who().peer.value_or(QString()));
}

bool ChatCouple::_withPartner() const {
    const api::Pair* pair = _pair();
    return pair && pair->kind == QLatin1String("couple");
}

void ChatCouple::fillRow(const imsdk::ImMessage& message, RowState& state) const {
    if (state.group || state.me.isEmpty()) return;
    // Without the answer hook a button could do nothing, so the row gets none even when the pairs
    // store is there.
    pairs::Pairs* store = coupleHooks().pairs && coupleHooks().answer ? coupleHooks().pairs() : nullptr;
    if (!store) return;
    const auto* frame = page_.frame();
    if (frame && frame->menu()->selecting()) return;
    state.coupleAnswer = fenk::couple::coupleTipAnswerable(message.json(), state.me, store->status());
}

// True means the click was this feature's, not that an invitation was answered: the early exits
// below also return true, so nobody else handles it.
bool ChatCouple::rowAction(const QString& key, const RowHit& hit) {
    if (hit.action != QLatin1String("coupleAnswer")) return false;
    pairs::Pairs* store = coupleHooks().pairs ? coupleHooks().pairs() : nullptr;
    if (!store || !coupleHooks().answer) return true;
    if (page_.frame() && page_.frame()->menu()->selecting()) return true;
    QString sender;
    for (const auto& m : page_.messages())
        if (QString::fromStdString(m.clientMsgID()) == key) sender = QString::fromStdString(m.sendID());
    // The invitation is looked up at the moment of the click, since the painted row may be out of
    // date. When the store has none from that sender, the click has no effect.
    const api::PairInvite* invite = sender.isEmpty() ? nullptr : store->status().incomingFrom(sender);
    if (!invite) return true;
    // Only the value "accept" accepts; whatever else the hit carries declines.
    launch(&page_, coupleHooks().answer(&page_, *invite, hit.value == QLatin1String("accept")));
    return true;
}

void ChatCouple::follow() {
    bool tips = false;
    for (const auto& m : page_.messages()) {
        if (!fenk::couple::isCoupleTip(m.json())) continue;
        page_.list()->invalidate(QString::fromStdString(m.clientMsgID()));
        tips = true;
    }
    // One refresh after the loop serves all the invalidated rows, and none is made when no tip is
    // loaded.
    if (tips) page_.list()->refresh();
    if (auto* frame = page_.frame()) frame->refresh();
    refreshChip();
}

void ChatCouple::refreshChip() {
    if (!chip_) return;
    const auto* frame = page_.frame();
    const bool busy = frame && (frame->search()->searching() || frame->menu()->selecting());
    const api::Pair* pair = _pair();
    std::optional<fenk::couple::CoupleMilestone> today;
    // The order of the tests matters: _withPartner() being true also means pair is not null, which
    // makes reading pair->since valid.
    if (!busy && !_milestoneHidden && _withPartner()) today = fenk::couple::milestone(pair->since, Clock::I().now());
    if (today) chip_->setText(fenk::couple::milestoneText(*today));
    chip_->setVisible(today.has_value());
}

void ChatCouple::_loadMilestoneHide() {
    const QString me = page_.who().me;
    const QString peer = page_.who().peer.value_or(QString());
    if (me.isEmpty() || peer.isEmpty()) return;
    // _closeMilestone() builds its key from the same three values; the two must stay alike or a
    // closed chip is not recognised.
    const bool hidden = Preferences::I().getBool(fenk::couple::milestoneKey(me, peer, Clock::I().now()));
    if (hidden != _milestoneHidden) _milestoneHidden = hidden;
}

void ChatCouple::_closeMilestone() {
    // Set before the ids are checked, so the chip goes away at once even when there is no key to
    // store the choice under.
    _milestoneHidden = true;
    refreshChip();
    const QString me = page_.who().me;
    const QString peer = page_.who().peer.value_or(QString());
    if (me.isEmpty() || peer.isEmpty()) return;
    // A failed write only means the chip shows again at the next opening.
    Preferences::I().setBool(fenk::couple::milestoneKey(me, peer, Clock::I().now()), true);
}

}  // namespace fenk::ui::chat::couple

#include "moc_chat_couple.cpp"
