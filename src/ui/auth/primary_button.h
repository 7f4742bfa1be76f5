#pragma once
// The main action of a sign-in page: filled, as wide as the column, at least
// 50 px high, corners of radius 12. While busy it is disabled and shows a
// small white spinner instead of its label.
#include <QPushButton>

#include "engine/clock.h"

namespace fenk::ui::auth {

class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& label, QWidget* parent = nullptr);
    ~PrimaryButton() override;

    void setBusy(bool busy);
    bool busy() const { return busy_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {80, 50}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool busy_ = false;
    TimerHandle spin_;
};

// A spinner arc of the given colour, turning with the app clock.
void paintSpinner(QPainter& p, const QRectF& box, const QColor& colour, qreal width = 2.5);

}  // namespace fenk::ui::auth
