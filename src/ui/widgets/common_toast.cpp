/*
 * Shows short messages on an overlay, one at a time. toast finds the overlay and toastOn replaces
 * whatever is showing, inserts a ToastView and starts the timer that removes it. current() holds
 * the view and its timer for all callers, so toastOn and dismissToast must keep both in step. The
 * view runs its own fade-in and paints the box itself.
 */
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include "engine/clock.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme.h"
#include "ui/widgets/common.h"
#include "ui/widgets/toast_dismiss.h"

namespace fenk::common {
namespace {

constexpr int kFadeInMs = 150;
constexpr int kMaxBoxWidth = 300;
constexpr int kPadH = 16;
constexpr int kPadV = 10;
constexpr qreal kLineHeight = 1.35;

// Centred box over the whole overlay; pointer input goes through it.
class ToastView : public QWidget {
public:
    explicit ToastView(const QString& text) : text_(text) {
        setObjectName("toast");
        setAccessibleName(text);  // screen readers, and tests reading what is shown
        setAttribute(Qt::WA_TransparentForMouseEvents);
        startMs_ = Clock::I().nowMs();
        fade_ = Clock::I().periodic(16, this, [this] {
            // Opacity follows the elapsed time, not the number of ticks, so late ticks do not
            // lengthen the fade: 75 ms after the start it is 0.5.
            opacity_ = std::min(1.0, double(Clock::I().nowMs() - startMs_) / kFadeInMs);
            if (opacity_ >= 1) fade_.cancel();
            update();
        });
    }
    ~ToastView() override { fade_.cancel(); }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QFont font = ui::uiFont(14);
        const QFontMetricsF fm(font);
        const qreal lineH = font.pixelSize() * kLineHeight;
        QTextLayout layout(text_, font);
        QTextOption opt(Qt::AlignHCenter);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        // Leaves 16px free on each side of a narrow overlay. A width of 280 gives min(300, 248) -
        // 32 = 216 for the text, while 400 gives 300 - 32 = 268.
        const qreal textMaxW = std::min<qreal>(kMaxBoxWidth, width() - 32) - 2 * kPadH;
        // The first offset centres the font's own height within the taller line height.
        qreal textW = 0, y = (lineH - fm.height()) / 2;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textMaxW);
            line.setPosition(QPointF(0, y));
            textW = std::max(textW, line.naturalTextWidth());
            y += lineH;
        }
        layout.endLayout();
        const qreal textH = layout.lineCount() * lineH;
        // The box shrinks to the widest line. Two lines at 14px are 2 * 18.9 = 37.8 high, and the
        // padding makes that 57.8.
        const QSizeF box(std::ceil(textW) + 2 * kPadH, textH + 2 * kPadV);
        const QRectF r(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xE6202124));
        p.drawRoundedRect(r, 10, 10);
        p.setPen(Qt::white);
        // Lines were laid out centred in textMaxW; shift them into the box.
        layout.draw(&p,
                    QPointF(r.left() + kPadH - (textMaxW - std::ceil(textW)) / 2, r.top() + kPadV));
    }

private:
    QString text_;
    double opacity_ = 0;
    qint64 startMs_ = 0;
    TimerHandle fade_;
};

struct CurrentToast {
    // A QPointer, because the view can be destroyed along with its overlay while this static lives
    // on.
    QPointer<ToastView> view;
    TimerHandle timer;
};
CurrentToast& current() {
    static CurrentToast c;
    return c;
}

}  // namespace

int toastLifetimeMs(const QString& text) {
    // Ten units stay 2400 ms; from 75 units on it is 5000 ms.
    return 2000 + 40 * std::min<int>(text.size(), 75);
}

void toastOn(ui::Overlay* overlay, const QString& text) {
    auto& cur = current();
    // The old timer goes first, as its toast is removed right here.
    cur.timer.cancel();
    if (cur.view) {
        if (auto* o = qobject_cast<ui::Overlay*>(cur.view->parentWidget()))
            o->remove(cur.view);
        else
            cur.view->deleteLater();
    }
    cur.view = nullptr;
    // A null overlay still takes down the toast that was showing.
    if (!overlay) return;
    auto* view = new ToastView(text);
    overlay->insert(view, ui::Overlay::Layer::Toast);
    cur.view = view;
    QPointer<ToastView> mine(view);
    cur.timer = Clock::I().singleShot(toastLifetimeMs(text), view, [mine] {
        auto& c = current();
        if (c.view == mine) c.view = nullptr;  // a newer toast stays the current one
        if (mine) {
            if (auto* o = qobject_cast<ui::Overlay*>(mine->parentWidget())) o->remove(mine);
        }
    });
}

// Does nothing unless this very text is showing, so a caller cannot take down a different message
// that has replaced its own.
void dismissToast(const QString& text) {
    auto& cur = current();
    if (!cur.view || cur.view->text() != text) return;
    cur.timer.cancel();
    if (auto* o = qobject_cast<ui::Overlay*>(cur.view->parentWidget()))
        o->remove(cur.view);
    else
        cur.view->deleteLater();
    cur.view = nullptr;
}

void toast(const QWidget* context, const QString& text) {
    if (auto* overlay = ui::Overlay::of(context)) toastOn(overlay, text);
}

}  // namespace fenk::common
