/*
 * Paints two kinds of clickable row by hand on top of QAbstractButton, which supplies the clicks.
 * Theme colours are read anew in each paintEvent, so a theme change needs no more than the
 * update() each constructor hooks up. Both rows place a 40 pixel disc at the left and start their
 * text at the same x, which keeps them aligned in one list. Heights are fixed, and the paint code
 * relies on them for its offsets.
 */
#include "ui/auth/account_rows.h"

#include <QPainter>

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"

namespace fenk::ui::auth {
namespace {

constexpr int kPad = metrics::kListPaddingH;
constexpr int kAvatar = 40;

void paintHover(QPainter& p, const QWidget* w, bool hover) {
    if (!hover) return;
    QColor c = TgX::tg(w).textMain;
    // Five per cent of the text colour, so the hover tint contrasts with the background in light
    // and dark themes alike.
    c.setAlphaF(0.05);
    p.fillRect(w->rect(), c);
}

}  // namespace

AccountRow::AccountRow(const QString& userID, const QString& name, const QString& account,
                       std::optional<QString> faceURL, QWidget* parent)
    : QAbstractButton(parent), name_(name), account_(account) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // repainted on entering and leaving
    setFixedHeight(68);
    auto* avatar = new Avatar(userID, name, std::move(faceURL), kAvatar, this);
    // Lets hover and clicks over the avatar reach the row, which is the button.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->move(kPad, (68 - kAvatar) / 2);
    // The name is painted and never set as the button's text, so assistive tools learn it from
    // here.
    setAccessibleName(name);
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void AccountRow::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHover(p, this, underMouse());
    // The pill at the right.
    const QString pill = i18n::t("settings.switch");
    p.setFont(uiFont(13, 600));
    // Measured after setFont, since the width depends on the font in use; the 28 leaves 14 on each
    // side of the word.
    const int pillW = p.fontMetrics().horizontalAdvance(pill) + 28;
    const QRectF pillBox(width() - kPad - pillW, (height() - 30) / 2.0, pillW, 30);
    QColor tint = tg.accent;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(pillBox, 15, 15);
    p.setPen(tg.accent);
    p.drawText(pillBox, Qt::AlignCenter, pill);

    const int x = kPad + kAvatar + metrics::kListTitleGap;
    // The text column ends 12 pixels before the pill, so a longer translation of the pill narrows
    // the name instead of covering it.
    const int textW = int(pillBox.left()) - 12 - x;
    // A label equal to the name is not repeated; this happens when the caller has no nickname and
    // passes the account as name.
    const bool second = !account_.isEmpty() && account_ != name_;
    p.setFont(uiFont(16, 500));
    p.setPen(tg.textMain);
    // With a label the name takes y 12 to 36 and the label 36 to 56; alone, the name is centred in
    // the full height.
    const QRect nameBox(x, second ? 12 : 0, textW, second ? 24 : height());
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(name_, Qt::ElideRight, textW));
    if (second) {
        p.setFont(uiFont(13));
        p.setPen(tg.textMuted);
        p.drawText(QRect(x, 36, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(account_, Qt::ElideRight, textW));
    }
    p.setPen(QPen(tg.line, 1));
    // The half pixel centres the 1 pixel pen on the last pixel row: y 67.5 in a row 68 high.
    p.drawLine(QPointF(x, height() - 0.5), QPointF(width(), height() - 0.5));
}

AddAccountRow::AddAccountRow(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // repainted on entering and leaving
    setFixedHeight(60);
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void AddAccountRow::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHover(p, this, underMouse());
    const QRectF circle(kPad, (height() - kAvatar) / 2.0, kAvatar, kAvatar);
    QColor tint = tg.accent;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(circle);
    QPen plus(tg.accent, 2);
    plus.setCapStyle(Qt::RoundCap);
    p.setPen(plus);
    // The plus has arms of 7 pixels around the centre of the disc, at y 30 in a row 60 high.
    const QPointF c = circle.center();
    p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
    p.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
    p.setFont(uiFont(16, 500));
    p.setPen(tg.accent);
    const int x = kPad + kAvatar + metrics::kListTitleGap;
    p.drawText(QRect(x, 0, width() - x - kPad, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

}  // namespace fenk::ui::auth

#include "moc_account_rows.cpp"
