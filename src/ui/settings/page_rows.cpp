/*
 * Paints a settings row as a single button widget, without child labels or layouts. The
 * constructor turns the RowLook into button behaviour (checkable, enabled, cursor), the setters
 * change the look and ask for a repaint, and paintEvent() draws everything from look_, the
 * button's text and its checked state. Colours are read from the theme at each paint, so a theme
 * change needs no more than update().
 */
#include "ui/settings/page_rows.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/theme/theme.h"
#include "ui/theme/tokens.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::settings {

namespace {

constexpr int kSettingRowHeight = 52;
constexpr int kSettingRowTallHeight = 64;

// The offsets are relative to c, so the tick spans 13 units across and 9.5 down, with its corner
// slightly left of the centre.
void paintRowCheck(QPainter& p, const QPointF& c, const QColor& colour) {
    QPainterPath tick;
    tick.moveTo(c + QPointF(-6, 0));
    tick.lineTo(c + QPointF(-1.5, 4.5));
    tick.lineTo(c + QPointF(7, -5));
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// The knob keeps a margin of 3 on each side: in the 46 x 28 box used below it is 22 across and
// starts 3 from the left when off, or 25 before the right edge when on.
void paintRowToggle(QPainter& p, const QRectF& box, bool on, const Tg& tg) {
    p.setPen(on ? Qt::NoPen : QPen(tg.line, 1.5));
    p.setBrush(on ? tg.accent : tg.fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const qreal d = box.height() - 6;
    const QRectF knob(on ? box.right() - 3 - d : box.left() + 3, box.top() + 3, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? tg.onAccent : tg.textMuted);
    p.drawEllipse(knob);
}

}  // namespace

SettingRow::SettingRow(const QString& key, const QString& title, RowLook look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setObjectName(key);
    setText(title);
    // Decided once, from the end part given at construction. QAbstractButton then flips the state
    // on each click, before clicked is emitted.
    setCheckable(look_.end == RowEnd::toggle || look_.end == RowEnd::check);
    // A check row is chosen by the page, not by its own click.
    if (look_.end == RowEnd::check) setAutoExclusive(false);
    setCursor(look_.mutedChip ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // A disabled button emits no clicks, which is what makes a fixed key row inert.
    if (look_.mutedChip) setEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void SettingRow::setTitle(const QString& title) {
    setText(title);
    update();
}

void SettingRow::setSubtitle(const QString& subtitle) {
    look_.subtitle = subtitle;
    // The height depends on whether there is a subtitle (52 without, 64 with), and the vertical
    // policy is Fixed, so the layout has to ask sizeHint() again.
    updateGeometry();
    update();
}

void SettingRow::setEndText(const QString& text) {
    look_.endText = text;
    update();
}

void SettingRow::setEnd(RowEnd end) {
    look_.end = end;
    update();
}

QSize SettingRow::sizeHint() const {
    return {320, look_.subtitle.isEmpty() ? kSettingRowHeight : kSettingRowTallHeight};
}

// Two edges close in on the title: left moves right past the icon, right moves left past the end
// part. A 320 wide toggle row with an icon has left = 16 + 36 = 52 and right = 308 - 56 = 252, so
// the title gets 200.
void SettingRow::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if ((underMouse() || isDown()) && isEnabled()) {
        QColor hover = tg.textMain;
        hover.setAlphaF(0.06);
        p.fillRect(rect(), hover);
    }
    // The same columns as MeRow: 16 before the icon, 12 after the end part.
    const int pad = 16;
    int left = pad;
    // Disabled rows read muted; "accentTitle" marks an action row (reset) in the accent colour.
    const QColor titleColour = look_.danger                      ? tg.danger
                               : !isEnabled() && !look_.mutedChip ? tg.textMuted
                               : property("accentTitle").toBool() ? tg.accent
                                                                  : tg.textMain;
    if (look_.icon) {
        paintSettingsIcon(p, *look_.icon, QRectF(left, (height() - 22) / 2.0, 22, 22),
                          look_.danger ? tg.danger : tg.textSoft);
        left += 22 + 14;
    }
    // The end part first: the title gives way to it.
    int right = width() - 12;
    const QPointF mid(0, height() / 2.0);
    switch (look_.end) {
    case RowEnd::chevron:
        paintGlyph(p, Glyph::chevron, QRect(right - 16, int(mid.y()) - 8, 16, 16), tg.textMuted);
        right -= 16 + 4;
        break;
    case RowEnd::check:
        if (isChecked()) paintRowCheck(p, QPointF(right - 8, mid.y()), tg.accent);
        // The column is reserved even when unchecked, so titles do not shift or elide differently
        // as the choice moves between rows.
        right -= 24;
        break;
    case RowEnd::toggle:
        paintRowToggle(p, QRectF(right - 46, mid.y() - 14, 46, 28), isChecked(), tg);
        right -= 46 + 10;
        break;
    case RowEnd::chip: {
        QFont f = uiFont(13.5);
        f.setStyleHint(QFont::Monospace);
        p.setFont(f);
        const int w = p.fontMetrics().horizontalAdvance(look_.endText) + 20;
        const QRectF chip(right - w, mid.y() - 13, w, 26);
        p.setPen(QPen(tg.line, 1));
        p.setBrush(tg.fill);
        p.drawRoundedRect(chip, 6, 6);
        p.setPen(look_.mutedChip ? tg.textMuted : tg.textMain);
        p.drawText(chip, Qt::AlignCenter, look_.endText);
        right -= w + 10;
        break;
    }
    case RowEnd::value: {
        p.setFont(uiFont(14));
        p.setPen(tg.textMuted);
        // The value may take at most a third of the row, 120 of 360, so that a long one cannot
        // push the title out.
        const QString shown = p.fontMetrics().elidedText(look_.endText, Qt::ElideRight, width() / 3);
        const int w = p.fontMetrics().horizontalAdvance(shown);
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, shown);
        right -= w + 10;
        break;
    }
    case RowEnd::badge: {
        p.setFont(uiFont(12, 600));
        // The minimum width equals the height of 20, so with radius 10 a short count is a circle;
        // a text 21 wide gives a pill of 33.
        const int w = std::max(20, p.fontMetrics().horizontalAdvance(look_.endText) + 12);
        const QRectF pill(right - w, mid.y() - 10, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.badge);
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(tg.onBadge);
        p.drawText(pill, Qt::AlignCenter, look_.endText);
        right -= w + 10;
        break;
    }
    case RowEnd::none:
        break;
    }
    // In a very narrow row the edges can cross; the clamp avoids a negative width.
    const int textWidth = std::max(0, right - left);
    p.setFont(uiFont(15));
    p.setPen(titleColour);
    const QString title = p.fontMetrics().elidedText(text(), Qt::ElideRight, textWidth);
    if (look_.subtitle.isEmpty()) {
        p.drawText(QRect(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        return;
    }
    // The title takes 10 to 34 and the subtitle 34 to 54, which leaves 10 free at both ends of the
    // 64 high row.
    p.drawText(QRect(left, 10, textWidth, 24), Qt::AlignVCenter | Qt::AlignLeft, title);
    p.setFont(uiFont(13));
    p.setPen(tg.textMuted);
    p.drawText(QRect(left, 34, textWidth, 20), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(look_.subtitle, Qt::ElideRight, textWidth));
}

}  // namespace fenk::ui::settings

#include "moc_page_rows.cpp"
