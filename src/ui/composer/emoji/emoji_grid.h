#pragma once
// A grid of emoji or sticker tiles, painted by one widget inside a vertical
// scroll area (no widget per tile); tiles are hit-tested for clicks and tips.
#include "services/stickers.h"

#include <QScrollArea>

#include <functional>

namespace fenk::ui {

class EmojiTileGrid : public QWidget {
    Q_OBJECT
public:
    // Emoji: square tiles at most 46 px, each drawn at size 28.
    EmojiTileGrid(QStringList emoji, std::function<void(QString)> onPick);
    // Stickers: tiles at most 96 x 94 with 4 px between, picture 64 px and word.
    EmojiTileGrid(QList<Sticker> stickers, std::function<void(Sticker)> onPick, QString emptyText);

    int tileCount() const;
    QRect tileRect(int index) const;
    void click(int index);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int columns(int width) const;
    QSize tileSize(int width) const;
    int tileAt(const QPoint& pos) const;

    bool stickers_ = false;
    QStringList emoji_;
    QList<Sticker> stickerList_;
    std::function<void(QString)> onEmoji_;
    std::function<void(Sticker)> onSticker_;
    QString emptyText_;
    int hover_ = -1;
};

// The grid in a scroll area that starts at the top.
QScrollArea* scrolledGrid(EmojiTileGrid* grid);

}  // namespace fenk::ui
