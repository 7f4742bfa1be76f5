#include "ui/chats/folder_rows_view.h"

#include <QPainter>

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::chats {

FolderRowsView::FolderRowsView(QWidget* parent) : PaintedList(parent) {
    setObjectName("folderRows");
    setDragReorder(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FolderRowsView::setFolders(QList<ChatFolder> folders, QList<int> counts) {
    folders_ = std::move(folders);
    counts_ = std::move(counts);
    setFixedHeight(std::max(1, int(folders_.size()) * kRowHeight));
    relayoutRows();
}

QSize FolderRowsView::sizeHint() const {
    return {360, std::max(1, int(folders_.size()) * kRowHeight)};
}

void FolderRowsView::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    if (state.pressed || state.hovered) p.fillRect(rect, mixColor(tg.bg, tg.fill, state.pressed ? 1 : 0.5));
    const int mid = rect.center().y();
    paintGlyph(p, Glyph::dragHandle, QRectF(rect.left() + 20, mid - 10, 20, 20), tg.textMuted);
    const int left = rect.left() + 56, right = rect.right() - 44;
    p.setPen(tg.textMain);
    p.setFont(uiFont(15.5, 500));
    const QString name = folders_[row].name;
    p.drawText(QRect(left, rect.top() + 10, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(name, Qt::ElideRight, right - left));
    p.setPen(tg.textMuted);
    p.setFont(uiFont(13));
    p.drawText(QRect(left, rect.top() + 33, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
               i18n::t("folders.chatCount", {{"n", counts_.value(row)}}));
    paintGlyph(p, Glyph::chevron, QRectF(rect.right() - 36, mid - 8, 16, 16), tg.textMuted);
    if (row + 1 < count()) p.fillRect(QRectF(left, rect.bottom() + 0.5, rect.right() - left, 0.5), tg.line);
}

}  // namespace fenk::ui::chats

#include "moc_folder_rows_view.cpp"
