/*
 * Paints the members as a scrolling list and signals when the view comes close to its end, so that
 * the owner can supply more. setRows() replaces the whole content, and the base class then calls
 * paintRow() for a row or paintEmpty() when there is none. Theme changes and the avatar painter's
 * callback only request a repaint.
 */
#include "ui/groups/member_list_view.h"

#include <QPainter>
#include <QScrollBar>

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"

namespace fenk::ui::groups {

MemberListView::MemberListView(QWidget* parent)
    : PaintedList(parent), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {
    setObjectName("memberList");
    setFrameShape(QFrame::NoFrame);
    themes().changed.watch(this, [this](quint64) { viewport()->update(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkNearEnd(); });
    // New rows change the range without necessarily moving the bar, so the position is tested here
    // as well.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkNearEnd(); });
}

void MemberListView::setRows(std::vector<Row> rows, const QString& emptyText) {
    rows_ = std::move(rows);
    emptyText_ = emptyText;
    // The base class must learn the new row count before the repaint, because paintRow() indexes
    // rows_ directly.
    relayoutRows();
    viewport()->update();
}

// Can fire many times while the bar stays near the end, so receivers must cope with repeats. An
// empty list never signals.
void MemberListView::checkNearEnd() {
    const QScrollBar* bar = verticalScrollBar();
    if (!rows_.empty() && bar->value() > bar->maximum() - kNearEnd) emit nearEnd();
}

void MemberListView::paintEmpty(QPainter& p, const QRect& r) {
    if (emptyText_.isEmpty()) return;
    p.setPen(TgX::tg(this).textMuted);
    p.setFont(uiFont(14));
    p.drawText(r.adjusted(32, 0, -32, 0), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

void MemberListView::paintRow(QPainter& p, int index, const QRect& r, RowState state) {
    const Tg& tg = TgX::tg(this);
    const Row& row = rows_[size_t(index)];
    p.setRenderHint(QPainter::Antialiasing);
    if (state.pressed)
        p.fillRect(r, tg.fill);
    else if (state.hovered || state.current)
        p.fillRect(r, mixColor(tg.bg, tg.fill, 0.5));
    // In a row 56 high starting at 0 the centre is 27, so the face begins at 8 and leaves 8 below.
    // QRect::right() is the last pixel inside, so 13 more leaves a gap of 12 before the text.
    const QRect face(r.left() + 16, r.center().y() - 20 + 1, 40, 40);
    avatars_->paint(p, face, row.userID, row.name, row.faceURL);
    const int left = face.right() + 13;
    int right = r.right() - 16;
    if (!row.label.isEmpty()) {
        p.setFont(uiFont(14));
        const int w = p.fontMetrics().horizontalAdvance(row.label);
        p.setPen(tg.accent);
        p.drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, row.label);
        // The label is placed first and takes its width plus a gap of 12 from the space for the
        // name.
        right -= w + 12;
    }
    const QString mark = row.muted ? i18n::t("groupMembers.muted") : QString();
    QFont markFont = uiFont(13);
    const int markWidth = mark.isEmpty() ? 0 : QFontMetrics(markFont).horizontalAdvance(mark) + 8;
    p.setFont(uiFont(15.5));
    p.setPen(tg.textMain);
    // The mark's width is set aside before the name is shortened, so a long name loses letters and
    // the mark stays visible. qMax keeps the width from going negative in a narrow view.
    const QString name = p.fontMetrics().elidedText(row.name, Qt::ElideRight, qMax(0, right - left - markWidth));
    const int nameWidth = p.fontMetrics().horizontalAdvance(name);
    p.drawText(QRect(left, r.top(), right - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!mark.isEmpty()) {
        p.setFont(markFont);
        p.setPen(tg.danger);
        p.drawText(QRect(left + nameWidth + 8, r.top(), markWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter, mark);
    }
    // The line starts at the text, not at the avatar, and the last row has none.
    if (index + 1 < count()) p.fillRect(QRectF(left, r.bottom() + 0.5, r.right() - left, 0.5), tg.line);
}

}  // namespace fenk::ui::groups

#include "moc_member_list_view.cpp"
