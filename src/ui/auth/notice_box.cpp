#include "ui/auth/notice_box.h"

#include <QPainter>

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::auth {

NoticeBox::NoticeBox(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(14, 12, 14, 12);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A style sheet, as the application's one sets every text colour.
    const auto follow = [this](const Brightness& b) {
        setStyleSheet(QStringLiteral("color: %1;").arg(Tg::of(b).danger.name()));
        update();
    };
    follow(themes().brightness());
    themes().brightnessValue().watch(this, follow);
}

void NoticeBox::paintEvent(QPaintEvent* e) {
    const Tg& tg = TgX::tg(this);
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = tg.danger;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    QLabel::paintEvent(e);
}

}  // namespace fenk::ui::auth
