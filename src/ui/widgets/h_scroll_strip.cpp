/*
 * Lays child widgets in one row inside a scroll area without visible scroll bars. Three routes
 * move the row: wheel turns caught by an event filter on the viewport, arrow clicks that start a
 * timed slide, and jumpTo(). The hidden horizontal scroll bar holds the one true position; its
 * signals lead to update_(), which derives canBack_ and canForward_ and from them the arrows and
 * the edge fade.
 */
#include "ui/widgets/h_scroll_strip.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "services/i18n.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {

namespace h_scroll_strip {
// Expects a positive dy to mean forward. With maxExtent 300 and offset 280, a dy of 120 gives 400
// and is clamped to 300; the next such turn finds the strip at its end and yields nullopt.
std::optional<double> wheelToOffset(double dx, double dy, double maxExtent, double offset) {
    // A tie counts as horizontal, so an event with both deltas at zero is declined too.
    if (std::abs(dx) >= std::abs(dy) || maxExtent <= 0.5) return std::nullopt;
    if ((dy < 0 && offset <= 0) || (dy > 0 && offset >= maxExtent - 0.5)) return std::nullopt;
    return std::clamp(offset + dy, 0.0, maxExtent);
}
}  // namespace h_scroll_strip

namespace {
// Fades the first and last 28 px toward the background where more content lies.
class EdgeFade : public QWidget {
public:
    explicit EdgeFade(HScrollStrip* strip) : QWidget(strip), strip_(strip) {
        // The fade covers the whole strip, so clicks and wheel turns must pass through it to the
        // views below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (width() == 0) return;
        QPainter p(this);
        const QColor bg = TgX::tg(this).bg;
        // Same colour with alpha 0, so the gradient changes only in opacity.
        QColor clear = bg;
        clear.setAlpha(0);
        // At a width of 280 this is 0.1. Below 112 px the cap of a quarter applies, which keeps
        // the middle half clear.
        const double f = std::min(28.0 / width(), 0.25);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, strip_->canBack() ? bg : clear);
        g.setColorAt(f, clear);
        g.setColorAt(1 - f, clear);
        g.setColorAt(1, strip_->canForward() ? bg : clear);
        p.fillRect(rect(), g);
    }

private:
    HScrollStrip* strip_;
};

QToolButton* arrow(QWidget* parent, const char* name, Qt::ArrowType type, const QString& label) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(type);
    b->setAccessibleName(label);
    b->setToolTip(label);
    b->setFixedSize(24, 24);
    b->setIconSize({18, 18});
    const Tg& tg = TgX::tg(parent);
    b->setStyleSheet(QString("QToolButton { background: %1; border: 0.5px solid %2;"
                             " border-radius: 12px; }")
                         .arg(tg.bg.name(), tg.line.name()));
    // Matches the initial false of canBack_ and canForward_: update_() touches the buttons only
    // when a flag changes.
    b->hide();
    return b;
}
}  // namespace

HScrollStrip::HScrollStrip(const QList<QWidget*>& children, int spacing, QMargins padding,
                           QWidget* parent)
    : QWidget(parent), area_(new QScrollArea(this)) {
    setObjectName("hScrollStrip");
    // Needs no parent here, as setWidget() below makes the scroll area its owner.
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(padding);
    row->setSpacing(std::max(spacing, 0));
    for (QWidget* child : children) row->addWidget(child);
    // Keeps the children together at the left when the viewport is wider than they are.
    row->addStretch();
    area_->setObjectName("hScrollArea");
    area_->setWidget(content);
    area_->setWidgetResizable(true);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events arrive at the viewport, not at the strip itself.
    area_->viewport()->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    fade_ = new EdgeFade(this);
    back_ = arrow(this, "hscroll-back", Qt::LeftArrow, i18n::t("common.scrollBack"));
    forward_ = arrow(this, "hscroll-forward", Qt::RightArrow, i18n::t("common.scrollForward"));
    connect(back_, &QToolButton::clicked, this, [this] { page(-1); });
    connect(forward_, &QToolButton::clicked, this, [this] { page(1); });
    QScrollBar* bar = area_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { update_(); });
    // A resize can change the maximum without moving the value, so valueChanged alone would miss
    // it.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { update_(); });
    setFixedHeight(content->sizeHint().height());
}

int HScrollStrip::offset() const {
    return area_->horizontalScrollBar()->value();
}
int HScrollStrip::maxOffset() const {
    return area_->horizontalScrollBar()->maximum();
}
void HScrollStrip::jumpTo(int offset) {
    // Otherwise the next tick of a running slide would pull the strip back.
    animation_.cancel();
    area_->horizontalScrollBar()->setValue(offset);
}

void HScrollStrip::page(int direction) {
    // With a viewport of 400, offset 100 and maximum 500, the step is 320 and the target 420.
    const int step = std::max(80, int(0.8 * area_->viewport()->width()));
    const int from = offset();
    const int to = std::clamp(from + direction * step, 0, maxOffset());
    animation_.cancel();
    const qint64 start = Clock::I().nowMs();
    // Position follows elapsed time, not the number of ticks, so late ticks don't lengthen the
    // slide. From 100 to 420, at 125 ms t is 0.5, eased is 0.875 and the value 380.
    animation_ = Clock::I().periodic(16, this, [this, from, to, start] {
        const double t = std::min(1.0, double(Clock::I().nowMs() - start) / 250.0);
        const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        area_->horizontalScrollBar()->setValue(from + int(std::lround((to - from) * eased)));
        if (t >= 1.0) animation_.cancel();
    });
}

bool HScrollStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Touchpads may give pixel deltas; otherwise the angle delta is taken as pixels, so a
        // usual notch of 120 moves 120 px.
        const QPoint d = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
        // Qt reports a downward turn as negative; the strip moves forward on it.
        const auto next = h_scroll_strip::wheelToOffset(-d.x(), -d.y(), maxOffset(), offset());
        if (!next) return false;  // the list's own handling, or the page behind
        jumpTo(int(*next));
        wheel->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HScrollStrip::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fade_->setGeometry(rect());
    placeArrows();
    update_();
}

void HScrollStrip::placeArrows() {
    const int y = (height() - 24) / 2;
    back_->move(2, y);
    // 24 for the button plus a margin of 2.
    forward_->move(width() - 26, y);
    // Stacking order matters: the fade lies over the row, the arrows over the fade.
    fade_->raise();
    back_->raise();
    forward_->raise();
}

void HScrollStrip::update_() {
    const QScrollBar* bar = area_->horizontalScrollBar();
    const bool back = bar->value() > bar->minimum() + 0.5;
    const bool forward = bar->value() < bar->maximum() - 0.5;
    // Runs on every scroll step, so it leaves early unless an end was reached or left.
    if (back == canBack_ && forward == canForward_) return;
    canBack_ = back;
    canForward_ = forward;
    back_->setVisible(back);
    forward_->setVisible(forward);
    fade_->update();
}

}  // namespace fenk::ui

#include "moc_h_scroll_strip.cpp"
