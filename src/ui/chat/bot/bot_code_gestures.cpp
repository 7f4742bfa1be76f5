/*
 * Lets the user scroll wide code blocks sideways and copy their text. An event filter on the
 * message list's viewport turns wheel turns and left-button drags into scroll offsets kept in the
 * row media's bot view states. The copy menu works apart from it: a hit on a code block is traced
 * back to its message, and the text is cut from that message's payload. Both sides read the same
 * "start:overflow" hit value, and the start offset tells blocks of one message apart.
 */
#include "ui/chat/bot/bot_code_gestures.h"

#include "ui/chat/bot/bot_blocks.h"
#include "ui/chat/bot/bot_view_states.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/message_list.h"
#include "ui/chat/rows/row_media.h"

#include "api/records/bot_payload.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/widgets/common.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <cstdlib>
#include <optional>

namespace fenk::ui::chat::botui {
namespace {

// Pixels per wheel notch (120 eighths of a degree).
constexpr int kCodeWheelStep = 48;
// A press moves this far sideways before it counts as a drag.
constexpr int kCodeDragSlop = 6;

struct CodeSpot {
    QString key;
    int start = 0;
    int overflow = 0;
};

// For example "120:35" is the block starting at offset 120 whose longest line reaches 35 px past
// its box. Hits of other actions give nullopt.
std::optional<CodeSpot> codeSpotOf(const QString& key, const RowHit& hit) {
    if (hit.action != kCodeAction) return std::nullopt;
    return CodeSpot{key, hit.value.section(':', 0, 0).toInt(), hit.value.section(':', 1, 1).toInt()};
}

class CodeGestures : public QObject {
public:
    CodeGestures(MessageList* list, rows::RowMedia* media)
        : QObject(list), list_(list), viewport_(list->viewport()), media_(media) {
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared as a plain object: the list may be half torn down when its
        // viewport's last events arrive.
        if (watched != viewport_ || !media_) return false;
        switch (event->type()) {
        case QEvent::Wheel:
            return wheel(static_cast<QWheelEvent*>(event));
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Any press, with any button, drops the earlier drag, so one whose release never
            // arrived can't carry on.
            drag_.reset();
            dragging_ = false;
            if (e->button() != Qt::LeftButton) return false;
            const auto spot = spotAt(e->position().toPoint());
            // Only a block wider than its box can be dragged; over one that fits, the mouse stays
            // with the list.
            if (spot && spot->overflow > 0) {
                drag_ = spot;
                lastX_ = pressX_ = int(e->position().x());
            }
            return false;  // a press stays a click for the list until it moves
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!drag_ || !(e->buttons() & Qt::LeftButton)) return false;
            const int x = int(e->position().x());
            // With a press at x 100, a move to 104 is left to the list and a move to 107 starts
            // the drag. Once started, smaller moves count too, even back near the press.
            if (!dragging_ && std::abs(x - pressX_) < kCodeDragSlop) return false;
            dragging_ = true;
            // Moving left gives a positive step: from 107 to 97 is +10. The first step covers the
            // whole way from the press, as lastX_ still holds that position.
            media_->botStates().scrollCode(drag_->key, drag_->start, lastX_ - x, drag_->overflow);
            lastX_ = x;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const bool dragged = dragging_;
            drag_.reset();
            dragging_ = false;
            // Returning true keeps the release from the list. The flag is copied first because the
            // reset clears it.
            return dragged;  // the end of a drag is no click
        }
        default:
            return false;
        }
    }

private:
    std::optional<CodeSpot> spotAt(QPoint pos) const {
        QString key;
        const RowHit hit = list_->hitAt(pos, &key);
        return codeSpotOf(key, hit);
    }

    // Scrolls the code block under the pointer. Returning false leaves the event to the list,
    // which happens for plain vertical turns and for blocks that fit.
    bool wheel(QWheelEvent* e) {
        // Sideways: a horizontal wheel, or the vertical one with shift held.
        int delta = 0;
        // Pixel deltas are used as they come when the device gives them; otherwise the angle is
        // scaled, so 120 gives 48 px and 15 gives 6.
        const bool pixels = !e->pixelDelta().isNull();
        if (e->angleDelta().x() != 0 || (pixels && e->pixelDelta().x() != 0))
            delta = pixels ? e->pixelDelta().x() : e->angleDelta().x() * kCodeWheelStep / 120;
        else if (e->modifiers() & Qt::ShiftModifier)
            delta = pixels ? e->pixelDelta().y() : e->angleDelta().y() * kCodeWheelStep / 120;
        // Also reached by tiny angles: 2 * 48 / 120 is 0 in whole numbers.
        if (delta == 0) return false;
        const auto spot = spotAt(e->position().toPoint());
        if (!spot || spot->overflow <= 0) return false;
        // Negated to match the drag's direction: an angle of -120 becomes a delta of -48 and a
        // scroll step of +48.
        media_->botStates().scrollCode(spot->key, spot->start, -delta, spot->overflow);
        e->accept();
        return true;
    }

    MessageList* list_;  // owns this filter, so outlives it
    const QObject* viewport_;
    QPointer<rows::RowMedia> media_;
    // Set from a press on a scrollable block until the release; dragging_ turns true only after
    // the slop is passed.
    std::optional<CodeSpot> drag_;
    bool dragging_ = false;
    int pressX_ = 0, lastX_ = 0;
};

// The code is held by value, since the message may change or go while the menu is open. The page
// is checked again after the wait, before the toast uses it.
QCoro::Task<> runCodeMenu(ChatPage* page, QString code, QPoint globalPos) {
    QPointer<ChatPage> guarded(page);
    auto choosing = showMenu(page, page->mapFromGlobal(globalPos),
                             {MenuItem{.id = QStringLiteral("copy"), .text = i18n::t("common.copy")}});
    const auto chosen = co_await std::move(choosing);
    if (!guarded || chosen != QStringLiteral("copy")) co_return;
    QGuiApplication::clipboard()->setText(code);
    common::toast(guarded, i18n::t("common.copied"));
}

}  // namespace

void installCodeGestures(ChatPage* page, rows::RowMedia* media) {
    // Not a leak: the constructor makes the list its parent.
    new CodeGestures(page->list(), media);
}

// Cuts the blocks anew from the message's current text. When no code block begins exactly at
// start, for instance after an edit, the result is empty.
QString codeTextOf(const imsdk::ImMessage& message, int start) {
    const auto payload = bot::botPayloadOf(message.json());
    if (!payload) return {};
    for (const BotBlock& b : bot::blocksOf(payload->text, payload->entities))
        if (b.kind == BotBlockKind::pre && b.start == start) return payload->text.mid(b.start, b.end - b.start);
    return {};
}

// True for every hit on a code block, even if its message is gone or its text empty and no menu
// opens, so the caller treats the click as taken.
bool openCodeMenu(ChatPage* page, const QString& key, const RowHit& hit, QPoint globalPos) {
    const auto spot = codeSpotOf(key, hit);
    if (!spot) return false;
    for (const auto& m : page->messages()) {
        if (QString::fromStdString(m.clientMsgID()) != key) continue;
        const QString code = codeTextOf(m, spot->start);
        if (!code.isEmpty()) launch(page, runCodeMenu(page, code, globalPos));
        break;
    }
    return true;
}

}  // namespace fenk::ui::chat::botui
