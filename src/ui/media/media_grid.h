#pragma once
// A grid of media thumbnails painted by one widget: square cells with 2-pixel
// gaps, only the visible rows painted, thumbnails decoded at the cell's size
// when first seen, a footer with a spinner or a retry button. The gallery
// uses fixed 114-pixel columns and marks the current item; the shared media
// page fits cells of at most 130 pixels and gives each a show-in-chat button.
#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include "ui/media/media_item.h"

namespace fenk::ui::media_pages {

class MediaGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Mode { gallery, shared };
    enum class Footer { none, spinner, retry };
    static constexpr int kGap = 2;
    static constexpr int kGalleryCell = 114;
    static constexpr int kSharedMaxCell = 130;
    static constexpr int kFooterHeight = 44;

    explicit MediaGrid(Mode mode, QWidget* parent = nullptr);

    // Cells in the order shown; an entry without an item is a placeholder.
    void setItems(QList<std::optional<MediaItem>> items);
    int count() const { return int(items_.size()); }
    void setCurrent(const QString& id);
    void setFooter(Footer footer);
    Footer footer() const { return footer_; }

    static int columnsFor(Mode mode, int width);
    int columns() const { return columnsFor(mode_, viewport()->width()); }
    double cellSize() const;
    // The cell under a viewport point; -1 for none.
    int cellAt(QPoint viewportPos) const;
    QRectF cellRect(int index) const;  // viewport coordinates
    QRectF chatButtonRect(int index) const;
    // Scrolls so that the row of index lies about mid-height.
    void centreOn(int index);
    int scrollExtent() const;

signals:
    void picked(int index);
    void showInChat(int index);
    void menuRequested(int index, QPoint globalPos);
    void retryRequested();
    // Scrolled to within 400 pixels of the end.
    void nearEnd();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void relayout();
    void paintCell(QPainter& p, int index, const QRectF& r);
    void requestThumb(const MediaItem& item);
    QRectF footerRect() const;

    Mode mode_;
    QList<std::optional<MediaItem>> items_;
    QString currentId_;
    Footer footer_ = Footer::none;
    QHash<QString, QImage> thumbs_;
    QSet<QString> pending_, failed_;
};

}  // namespace fenk::ui::media_pages
