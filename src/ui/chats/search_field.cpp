/*
 * Paints a pill-shaped box with a search glyph behind a transparent line edit that does all the
 * text handling.
 */
#include "ui/chats/search_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::chats {

SearchField::SearchField(const QString& name, const QString& hint, int height, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)) {
    setFixedHeight(height);
    edit_->setObjectName(name);
    edit_->setPlaceholderText(hint);
    edit_->setClearButtonEnabled(true);
    // The box draws the frame; the edit inside stays plain.
    edit_->setStyleSheet("QLineEdit { border: none; background: transparent; padding: 0; font-size: 14px; }");
    auto* row = new QHBoxLayout(this);
    // The left margin of 34 keeps the text clear of the glyph, which is painted from x 12 to 28.
    row->setContentsMargins(34, 0, 8, 0);
    row->addWidget(edit_);
    // Focus given to the box goes on to the edit, so callers can call setFocus on either.
    setFocusProxy(edit_);
    // The colours are read anew at each paint, so a repaint is enough after a theme change.
    themes().changed.watch(this, [this](quint64) { update(); });
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    p.setPen(Qt::NoPen);
    p.setBrush(tg.fill);
    // A radius of half the height makes the ends round.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    paintGlyph(p, Glyph::search, QRectF(12, (height() - 16) / 2.0, 16, 16), tg.textMuted);
}

}  // namespace fenk::ui::chats

#include "moc_search_field.cpp"
