#pragma once
// A grid of emoji or sticker tiles, painted by one widget inside a vertical
// scroll area (no widget per tile); tiles are hit-tested for clicks and tips.
#include "services/stickers.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QSet>
#include <QStringList>

#include <functional>

namespace fenk::ui {

// The emoji grid's pictures, drawn on a worker and kept for the process: the
// first glyphs of the colour emoji font cost a quarter of a second, too long
// for the UI thread. A tile whose picture is not here yet stays empty and is
// painted when it arrives.
class EmojiGlyphs : public QObject {
    Q_OBJECT
public:
    static EmojiGlyphs& I();

    // Every picture is a square of `side` logical pixels, the emoji centred
    // in it at `pixelSize`; `ink` colours a font without colour glyphs.
    struct Style {
        int side = 46;
        int pixelSize = 28;
        qreal dpr = 1;
        QColor ink;
    };
    // The picture, or a null image while it is not drawn yet.
    QImage glyph(const QString& emoji, const Style& style) const;
    // Asks for the pictures not drawn yet, in one job on a worker.
    void request(const QStringList& emoji, const Style& style);
    int pending() const { return int(pending_.size()); }
    void clear();

    static constexpr int kMaxKept = 800;  // all eight categories at two scales

signals:
    void drawn();

private:
    using QObject::QObject;
    static QString keyOf(const QString& emoji, const Style& style);
    QHash<QString, QImage> images_;
    QSet<QString> pending_;
    quint64 generation_ = 0;  // a clear drops the jobs still running
};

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
