#pragma once
// A horizontal strip of views with arrow buttons, edge fading and mouse-wheel
// scrolling (emoji category tabs, sticker suggestions).
#include <QMargins>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <optional>

#include "engine/clock.h"

namespace fenk::ui {

namespace h_scroll_strip {
// The offset a vertical wheel movement scrolls to; nullopt leaves the signal
// to others (mostly horizontal, nothing to scroll, or already at that end).
std::optional<double> wheelToOffset(double dx, double dy, double maxExtent, double offset);
}  // namespace h_scroll_strip

class HScrollStrip : public QWidget {
    Q_OBJECT
public:
    HScrollStrip(const QList<QWidget*>& children, int spacing = 0, QMargins padding = {},
                 QWidget* parent = nullptr);
    bool canBack() const { return canBack_; }
    bool canForward() const { return canForward_; }
    int offset() const;
    int maxOffset() const;
    void jumpTo(int offset);
    // An arrow tap: 0.8 × the viewport width (at least 80), animated over 250 ms.
    void page(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void update_();
    void placeArrows();

    QScrollArea* area_;
    QToolButton* back_;
    QToolButton* forward_;
    QWidget* fade_;
    bool canBack_ = false, canForward_ = false;
    TimerHandle animation_;
};

}  // namespace fenk::ui
