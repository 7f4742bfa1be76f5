/*
 * Paints the tinted milestone strip with its heart and turns clicks into two signals, one from the
 * close button and one for a left click elsewhere. The strip decides nothing itself: its owner
 * sets the text, shows or hides it and acts on the signals.
 */
#include "ui/chat/couple/milestone_chip.h"

#include "services/i18n.h"
#include "ui/kit/icon_button.h"
#include "ui/theme/theme.h"
#include "ui/widgets/glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace fenk::ui::chat::couple {

HeartMark::HeartMark(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    // Lets a click on the heart fall through to the strip, where it counts as opening.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HeartMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, Glyph::heart, QRectF(rect()), QColor::fromRgba(kCoupleRgb));
}

MilestoneChip::MilestoneChip(QWidget* parent) : QWidget(parent) {
    setObjectName("couple-milestone");
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 6, 4);
    row->setSpacing(8);
    row->addWidget(new HeartMark(16));
    text_ = new QLabel;
    text_->setObjectName("coupleMilestoneText");
    text_->setFont(uiFont(14.5, 500));
    // The stretch of 1 gives the label all spare width and so keeps the close button at the right
    // edge.
    row->addWidget(text_, 1);
    auto* close = new IconButton(IconButton::Glyph::Close);
    close->setObjectName("coupleMilestoneClose");
    close->setFixedSize(28, 28);
    close->setToolTip(i18n::t("common.close"));
    close_ = close;
    connect(close, &QAbstractButton::clicked, this, &MilestoneChip::closeRequested);
    row->addWidget(close);
}

void MilestoneChip::setText(const QString& text) {
    text_->setText(text);
}

QString MilestoneChip::text() const {
    return text_->text();
}

void MilestoneChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor tint = QColor::fromRgba(kCoupleRgb);
    // The colour constant is opaque (its top byte is FF); at 0.12 the background still shows
    // through.
    tint.setAlphaF(0.12);
    p.fillRect(rect(), tint);
}

void MilestoneChip::mouseReleaseEvent(QMouseEvent* e) {
    // A press that is dragged off the strip and released outside opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit opened();
}

}  // namespace fenk::ui::chat::couple

#include "moc_milestone_chip.cpp"
