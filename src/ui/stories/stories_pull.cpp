/*
 * Watches the wheel and mouse input of a scroll area and turns it into changes of the shared
 * expanded flag. Upward input at the top adds up in pull_ until pulled() sets the flag; downward
 * wheel input is judged by scrolled() after the list has moved.
 */
#include "ui/stories/stories_pull.h"

#include "feed/story_store.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace fenk::ui::stories {

StoriesPull::StoriesPull(QAbstractScrollArea* list, fenk::stories::StoryStore& store, Observable<bool>& expanded)
    : QObject(list), list_(list), store_(store), expanded_(expanded) {
    list->viewport()->installEventFilter(this);
}

bool StoriesPull::pullOpensRow() const {
    return !expanded_.get() && !store_.feed().groups.isEmpty();
}

// Small steps add up within a gesture: trackpad moves of 2, 2 and 1 px reach 5 and open the row,
// while 4 px does not. One wheel notch of 120 counts as 40 px and opens it at once.
void StoriesPull::pulled(double px) {
    pull_ += px;
    if (pull_ > kOpenPx && pullOpensRow()) {
        expanded_.set(true);
        pull_ = 0;
    }
}

void StoriesPull::scrolled(int value, double delta) {
    if (delta > 0 && expanded_.get() && value > kClosePx) expanded_.set(false);
}

bool StoriesPull::eventFilter(QObject* watched, QEvent* event) {
    // Only input is looked at: other events also come while the list is
    // being torn down, when it must not be touched.
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    if (!list_ || watched != list_->viewport()) return false;
    QScrollBar* bar = list_->verticalScrollBar();
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        if (e->phase() == Qt::ScrollBegin) pull_ = 0;
        const QPoint pixels = e->pixelDelta();
        const QPoint angle = e->angleDelta();
        // Positive: the content moves down (the user scrolls up).
        const double up = !pixels.isNull() ? pixels.y() : angle.y() / 3.0;
        if (std::abs(!pixels.isNull() ? pixels.x() : angle.x()) > std::abs(up)) break;  // sideways
        if (up > 0 && bar->value() <= bar->minimum())
            pulled(up);
        else if (up < 0) {
            pull_ = 0;
            // After the list has taken the scroll: shut once past the threshold.
            const int before = bar->value();
            // The filter runs before the list handles the wheel, so the bar still has its old
            // value here. The queued call sees the new one: from 0 to 6 keeps the row open, from 0
            // to 53 shuts it. The list may be gone by then, hence the test.
            QMetaObject::invokeMethod(this, [this, before] {
                if (list_) scrolled(list_->verticalScrollBar()->value(), list_->verticalScrollBar()->value() - before);
            }, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // -1 marks a press that cannot become a pull, because the list was not at its top or
        // another button was used.
        dragY_ = e->button() == Qt::LeftButton && bar->value() <= bar->minimum() ? e->pos().y() : -1;
        pull_ = 0;
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (dragY_ < 0 || !(e->buttons() & Qt::LeftButton)) break;
        const int y = e->pos().y();
        // Only downward steps count and upward ones are not subtracted: y 10, 13, 12, 14 adds 3 +
        // 2 = 5.
        if (y > dragY_) pulled(y - dragY_);
        dragY_ = y;
        break;
    }
    case QEvent::MouseButtonRelease: dragY_ = -1; break;
    default: break;
    }
    // Never consumes the event, so the list still scrolls and handles clicks itself.
    return false;
}

}  // namespace fenk::ui::stories

#include "moc_stories_pull.cpp"
