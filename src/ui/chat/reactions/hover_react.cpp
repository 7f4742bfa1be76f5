/*
 * Turns mouse events on the list's viewport into a hovered row key, fades that row's button in and
 * the former one out, and opens the reaction menu on a press. setHovered takes the key and starts
 * the clock, step moves the values in shownMs_, and fillRow passes them to the row as an opacity.
 * Messages are looked up by key on each event, and canReact is asked both on hover and on press.
 * installReactions builds both features and wires them to the page and its list.
 */
#include "ui/chat/reactions/hover_react.h"

#include "imsdk/im_types.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/message_list.h"
#include "ui/chat/reactions/chat_reactions.h"
#include "ui/kit/lifetime.h"

#include <QEvent>
#include <QMouseEvent>

namespace fenk::ui::chat::reactions {

namespace {

// The result points into the page's own messages, so callers use it at once and do not store it.
const imsdk::ImMessage* hoverMessageOf(const ChatPage& page, const QString& key) {
    const std::string id = key.toStdString();
    for (const auto& m : page.messages())
        if (m.clientMsgID() == id) return &m;
    return nullptr;
}

}  // namespace

HoverReact::HoverReact(ChatPage& page)
    : QObject(&page), page_(page), list_(page.list()), viewport_(page.list()->viewport()) {
    setObjectName("hoverReact");
    page.addFeature(this);
    // Without tracking, Qt sends moves only while a button is held, and plain hovering would go
    // unnoticed.
    page.list()->viewport()->setMouseTracking(true);
    page.list()->viewport()->installEventFilter(this);
}

HoverReact* HoverReact::of(const ChatPage* page) {
    return page ? page->findChild<HoverReact*>("hoverReact", Qt::FindDirectChildrenOnly) : nullptr;
}

bool HoverReact::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) return QObject::eventFilter(watched, event);
    MessageList* list = list_;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        QString key;
        const RowHit hit = list->hitAt(pos, &key);
        // Over the bubble or over the button's place beside it.
        const bool over = hit.onContent || hit.action == QLatin1String("reactButton");
        const imsdk::ImMessage* m = over ? hoverMessageOf(page_, key) : nullptr;
        auto* reactions = ChatReactions::of(&page_);
        // With no message, or one that takes no reaction, the key is empty, and the button shown
        // so far fades out.
        setHovered(m && reactions && reactions->canReact(*m) ? key : QString());
        break;
    }
    case QEvent::Leave:
        setHovered({});
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        QString key;
        const RowHit hit = list->hitAt(e->position().toPoint(), &key);
        // A press counts only on the row already hovered; otherwise it goes on to the base filter
        // and the list handles it as usual.
        if (hit.action != QLatin1String("reactButton") || key != hovered_) break;
        const imsdk::ImMessage* m = hoverMessageOf(page_, key);
        auto* reactions = ChatReactions::of(&page_);
        if (!m || !reactions || !reactions->canReact(*m)) break;
        // On the press, not the release: the menu opens under the pointer at once.
        launch(&page_, reactions->reactMenu(*m, e->globalPosition().toPoint()));
        // Returning true stops the press here, so the viewport does not handle it too.
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void HoverReact::setHovered(const QString& key) {
    if (key == hovered_) return;
    hovered_ = key;
    // A new row starts at 0 ms, while one still fading out keeps its value and turns back from
    // there.
    if (!key.isEmpty() && !shownMs_.contains(key)) shownMs_.insert(key, 0);
    if (fade_.isActive()) return;
    // Reset when the timer starts, or the idle time since the last fade would count as the first
    // step.
    lastStepMs_ = Clock::I().nowMs();
    fade_ = Clock::I().periodic(kFadeTickMs, this, [this] { step(); });
}

void HoverReact::step() {
    const qint64 now = Clock::I().nowMs();
    // After a normal 12 ms tick, a row leaving at 120 drops to 108 and the hovered one rises from
    // 0 to 12, so opacities 0.9 and 0.1. A stall of 500 ms is cut to 120, which ends the fade in
    // one step.
    const int delta = int(std::clamp<qint64>(now - lastStepMs_, 0, kFadeMs));
    lastStepMs_ = now;
    bool moving = false;
    for (auto it = shownMs_.begin(); it != shownMs_.end();) {
        const bool target = it.key() == hovered_;
        it.value() = target ? std::min(kFadeMs, it.value() + delta) : std::max(0, it.value() - delta);
        // Still moving while the hovered row is below full or another is above 0; when neither
        // holds, the timer stops until the hovered key changes.
        moving |= target ? it.value() < kFadeMs : it.value() > 0;
        if (!target && it.value() <= 0)
            it = shownMs_.erase(it);
        else
            ++it;
    }
    if (!moving) fade_.cancel();
    list_->viewport()->update();
}

void installReactions(ChatPage* page) {
    auto* reactions = new ChatReactions(*page);
    // While messages are being picked, a hover or press picks; it never reacts.
    reactions->setSelectingProbe([page] {
        // Asked afresh on each call, since the frame or its menu may be null; then nothing counts
        // as selecting.
        return page->frame() && page->frame()->menu() && page->frame()->menu()->selecting();
    });
    new HoverReact(*page);
    MessageList* list = page->list();
    QObject::connect(reactions, &ChatReactions::changed, list, [list](const QString& key) {
        list->invalidate(key);
        list->refresh();
    });
    QObject::connect(page, &ChatPage::paged, reactions, [reactions] { reactions->afterPage(); });
    QObject::connect(list, &MessageList::rowClicked, reactions,
                     [page, reactions](const QString& key, const RowHit& hit) {
                         if (hit.action != QLatin1String("react")) return;
                         const imsdk::ImMessage* m = hoverMessageOf(*page, key);
                         // The chip may have been drawn before the chat stopped taking input, so
                         // canReact is asked again at the click.
                         if (m && reactions->canReact(*m)) launch(page, reactions->pickReaction(*m, hit.value));
                     });
}

void HoverReact::fillRow(const imsdk::ImMessage& m, RowState& s) const {
    fillReactionState(page_, m, s);
}

void fillReactionState(const ChatPage& page, const imsdk::ImMessage& m, RowState& state) {
    const auto* reactions = ChatReactions::of(&page);
    if (!reactions) return;
    const QString id = QString::fromStdString(m.clientMsgID());
    if (const Reactions* r = reactions->reactionsOf(id)) {
        state.reactions = r->shown();
        state.myReaction = r->mine;
    }
    if (const auto* hover = HoverReact::of(&page)) state.reactButton = hover->opacityOf(id);
}

}  // namespace fenk::ui::chat::reactions

#include "moc_hover_react.cpp"
