#include "ui/auth/text_button.h"

#include <QPushButton>

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::auth {
namespace {

QString rgba(QColor c, double alpha = 1.0) {
    c.setAlphaF(c.alphaF() * alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

void styleTextButton(QPushButton* button, TextButtonLook look, const QString& extra) {
    const auto follow = [button, look, extra](Brightness b) {
        const Tg& tg = Tg::of(b);
        const QColor text = look == TextButtonLook::accent ? tg.accent : tg.textSoft;
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                           " border-radius: 18px; %2 }"
                           "QPushButton:hover { background: %3; }"
                           "QPushButton:disabled { background: transparent; color: %4; }")
                .arg(rgba(text), extra, rgba(tg.textMain, 0.06), rgba(tg.textMuted)));
    };
    follow(themes().brightness());
    themes().brightnessValue().watch(button, [follow](const Brightness& b) { follow(b); });
}

}  // namespace fenk::ui::auth
