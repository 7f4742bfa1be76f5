#pragma once
// The media gallery: one item at a time in the picture or video viewer with
// previous and next, older items loaded on demand, and a grid of all items
// to jump from.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "ui/media/gallery_state.h"

namespace fenk::ui::media_pages {

class MediaFrame;
class MediaGrid;

class MediaGalleryView : public QWidget {
    Q_OBJECT
public:
    MediaGalleryView(QList<MediaItem> items, QString startId, bool atStart, OlderLoader loader,
                     QWidget* parent = nullptr);
    ~MediaGalleryView() override;

    GalleryState* state() const { return state_; }
    bool listOpen() const { return listPanel_ != nullptr; }
    MediaFrame* itemView() const;
    MediaGrid* grid() const { return grid_; }
    QRect listRect() const;
    MediaNav navFor();
    void openList();
    void closeList();

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    void showItem();
    void fillGrid();

    GalleryState* state_;
    QPointer<MediaFrame> frame_;
    QString frameId_;
    QWidget* listPanel_ = nullptr;
    MediaGrid* grid_ = nullptr;
};

// Shows the gallery over the window (items oldest first); returns at once.
void openMediaGallery(const QWidget* context, bool atStart, QList<MediaItem> items, OlderLoader loader,
                      QString startId);

}  // namespace fenk::ui::media_pages
