/*
 * Draws a short strip of overlapping initials followed by a label, and stays hidden while there is
 * nobody to show. setPeople stores the ids and the label, sizeHint measures them and paintEvent
 * draws them. The last two share one geometry, 20 pixels per circle and the label from 20 * n + 8,
 * so a change to one must be made in the other.
 */
#include "ui/notes/presence_avatars.h"

#include "services/i18n.h"

#include "ui/notes/editor/note_text_edit.h"

#include <QPainter>

namespace fenk::ui::notes {

PresenceAvatars::PresenceAvatars(QWidget* parent) : QWidget(parent) { hide(); }

void PresenceAvatars::setPeople(const QStringList& userIDs, const QString& label) {
    // The same people may come back with names learnt since.
    QStringList names;
    for (const QString& id : userIDs) names << (nameOf_ ? nameOf_(id) : id);
    const QString tip = names.join(i18n::t("common.listSep"));
    // The tooltip doubles as the record of the names shown last, so a name learnt since still gets
    // through.
    if (userIDs == ids_ && label == label_ && tip == toolTip()) return;
    ids_ = userIDs;
    label_ = label;
    setToolTip(tip);
    setVisible(!ids_.isEmpty());
    updateGeometry();
    update();
}

QSize PresenceAvatars::sizeHint() const {
    if (ids_.isEmpty()) return {0, 0};
    const int n = int(std::min<qsizetype>(3, ids_.size()));
    QFont f = font();
    f.setPixelSize(12);
    // Two people and a label 50 wide give 20 * 2 + 8 + 50 + 4 = 102.
    return {20 * n + 8 + QFontMetrics(f).horizontalAdvance(label_) + 4, 28};
}

void PresenceAvatars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = int(std::min<qsizetype>(3, ids_.size()));
    QFont initialFont = font();
    initialFont.setPixelSize(11);
    initialFont.setWeight(QFont::DemiBold);
    for (int i = 0; i < n; ++i) {
        const QString& id = ids_[i];
        // Circles 24 wide at steps of 20 overlap by 4, the later one on top.
        const QRectF box(20 * i + 2, 2, 24, 24);
        const QColor c = userColor(id);
        p.setPen(QPen(c, 2));
        p.setBrush(c.lighter(170));
        p.drawEllipse(box);
        const QString name = nameOf_ ? nameOf_(id) : id;
        p.setPen(c.darker(140));
        p.setFont(initialFont);
        p.drawText(box, Qt::AlignCenter, name.left(1).toUpper());
    }
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(20 * n + 8, 0, width() - 20 * n - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

}  // namespace fenk::ui::notes

#include "moc_presence_avatars.cpp"
