/*
 * Paints a translucent rounded background and then lets QLabel draw its text over it, with the
 * text colour left to the style sheet.
 */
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
    // The application's style sheet sets every text colour: its danger role
    // colours this one.
    setProperty("role", "danger");
}

void NoticeBox::paintEvent(QPaintEvent* e) {
    // Looked up at each paint, so a repaint after a theme change picks up the new tint.
    const Tg& tg = TgX::tg(this);
    {
        // The block ends this painter before QLabel opens its own: two painters cannot be active
        // on one widget.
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

#include "moc_notice_box.cpp"
