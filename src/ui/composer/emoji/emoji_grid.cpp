/*
 * Paints emoji or sticker tiles in one widget and derives their layout from the width: columns
 * gives the count, tileSize the fit, and tileRect the place, which painting and hit-testing both
 * use. Emoji pictures usually take two paints: the first requests them from EmojiGlyphs, a worker
 * draws them, and the drawn signal repaints the grid with the cached images. The worker gets
 * copies and returns images, so the cache and the pending keys are not touched there.
 */
#include "ui/composer/emoji/emoji_grid.h"

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/sticker_art.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace fenk::ui {

namespace {
constexpr int kEmojiTile = 46;
constexpr int kStickerW = 96;
// The picture spans 4 to 68 and the word 72 to 90; 4 px below make 94.
constexpr int kStickerH = 94;
constexpr int kGap = 4;
constexpr int kGridPad = 8;
}  // namespace

EmojiTileGrid::EmojiTileGrid(QStringList emoji, std::function<void(QString)> onPick)
    : emoji_(std::move(emoji)), onEmoji_(std::move(onPick)) {
    setObjectName("emojiGrid");
    setMouseTracking(true);
    // Sticker grids need no such repaint, as their pixmaps are fetched within paintEvent.
    connect(&EmojiGlyphs::I(), &EmojiGlyphs::drawn, this, qOverload<>(&QWidget::update));
}

EmojiTileGrid::EmojiTileGrid(QList<Sticker> stickers, std::function<void(Sticker)> onPick, QString emptyText)
    : stickers_(true), stickerList_(std::move(stickers)), onSticker_(std::move(onPick)),
      emptyText_(std::move(emptyText)) {
    setObjectName("stickerGrid");
    setMouseTracking(true);
}

int EmojiTileGrid::tileCount() const {
    return stickers_ ? int(stickerList_.size()) : int(emoji_.size());
}

// Rounds up, so tiles shrink to fit rather than leave a wide strip at the right. At width 360 the
// inner width is 344: (344 + 45) / 46 gives 8 emoji columns, and (344 + 4 + 95) / 100 gives 4
// sticker columns.
int EmojiTileGrid::columns(int width) const {
    const int inner = std::max(1, width - 2 * kGridPad);
    if (stickers_) return std::max(1, (inner + kGap + kStickerW - 1) / (kStickerW + kGap));
    return std::max(1, (inner + kEmojiTile - 1) / kEmojiTile);
}

// At width 360 emoji sides are 344 / 8 = 43, and stickers are (344 - 3 * 4) / 4 = 83 wide; a
// sticker's height stays fixed.
QSize EmojiTileGrid::tileSize(int width) const {
    const int inner = std::max(1, width - 2 * kGridPad);
    const int n = columns(width);
    if (stickers_) return {std::min(kStickerW, (inner - (n - 1) * kGap) / n), kStickerH};
    const int side = std::min(kEmojiTile, inner / n);
    return {side, side};
}

// At width 360, emoji 10 is in row 1, column 2, at x = 8 + 2 * 43 = 94 and y = 8 + 43 = 51.
QRect EmojiTileGrid::tileRect(int index) const {
    const int n = columns(width());
    const QSize t = tileSize(width());
    const int gap = stickers_ ? kGap : 0;
    const int row = index / n, col = index % n;
    return {kGridPad + col * (t.width() + gap), kGridPad + row * (t.height() + gap), t.width(), t.height()};
}

int EmojiTileGrid::heightForWidth(int width) const {
    if (tileCount() == 0) return 120;
    const int n = columns(width);
    const int rows = (tileCount() + n - 1) / n;
    const QSize t = tileSize(width);
    const int gap = stickers_ ? kGap : 0;
    return 2 * kGridPad + rows * t.height() + std::max(0, rows - 1) * gap;
}

QSize EmojiTileGrid::sizeHint() const {
    return {360, heightForWidth(360)};
}

void EmojiTileGrid::resizeEvent(QResizeEvent*) {
    const int h = heightForWidth(width());
    // The minimum height makes the scroll area scroll instead of squeezing the grid; the
    // comparison avoids a needless relayout.
    if (minimumHeight() != h) setMinimumHeight(h);
}

// Gives -1 in gaps and padding, which click ignores.
int EmojiTileGrid::tileAt(const QPoint& pos) const {
    for (int i = 0; i < tileCount(); ++i)
        if (tileRect(i).contains(pos)) return i;
    return -1;
}

void EmojiTileGrid::click(int index) {
    if (index < 0 || index >= tileCount()) return;
    if (stickers_) {
        if (onSticker_) onSticker_(stickerList_[index]);
    } else if (onEmoji_) {
        onEmoji_(emoji_[index]);
    }
}

void EmojiTileGrid::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    if (tileCount() == 0) {
        p.setPen(tg.textMuted);
        p.setFont(uiFont(14));
        p.drawText(rect(), Qt::AlignCenter, emptyText_);
        return;
    }
    // The emoji pictures come from a worker, all of the grid's in one job.
    const EmojiGlyphs::Style emojiStyle{kEmojiTile, 28, devicePixelRatioF(), tg.textMain};
    // Cheap to repeat on each paint, since drawn and pending pictures are skipped.
    if (!stickers_) EmojiGlyphs::I().request(emoji_, emojiStyle);
    QFont word = uiFont(12);
    for (int i = 0; i < tileCount(); ++i) {
        const QRect r = tileRect(i);
        if (!r.intersects(e->rect())) continue;
        if (i == hover_) {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.fill);
            p.drawRoundedRect(r, 8, 8);
        }
        if (!stickers_) {
            // Pictures are 46 px whatever the tile width, so grids of different widths share them;
            // on a 43 px tile one reaches 1.5 px past each edge.
            const QImage glyph = EmojiGlyphs::I().glyph(emoji_[i], emojiStyle);
            if (!glyph.isNull())
                p.drawImage(QPointF(r.x() + (r.width() - kEmojiTile) / 2.0, r.y() + (r.height() - kEmojiTile) / 2.0),
                            glyph);
            continue;
        }
        const Sticker& s = stickerList_[i];
        const QPixmap pm = sticker_art::stickerPixmap(s, 64, devicePixelRatioF());
        p.drawPixmap(r.x() + (r.width() - 64) / 2, r.y() + 4, pm);
        p.setFont(word);
        p.setPen(tg.textMuted);
        const QRect line(r.x() + 2, r.y() + 72, r.width() - 4, 18);
        p.drawText(line, Qt::AlignCenter, p.fontMetrics().elidedText(s.word(), Qt::ElideRight, line.width()));
    }
}

void EmojiTileGrid::mouseMoveEvent(QMouseEvent* e) {
    const int at = tileAt(e->position().toPoint());
    if (at == hover_) return;
    hover_ = at;
    setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void EmojiTileGrid::leaveEvent(QEvent*) {
    hover_ = -1;
    update();
}

void EmojiTileGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) click(tileAt(e->position().toPoint()));
}

bool EmojiTileGrid::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && stickers_) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int at = tileAt(help->pos());
        if (at >= 0)
            QToolTip::showText(help->globalPos(), i18n::t("quickReply.send", {{"word", stickerList_[at].word()}}), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

namespace {

struct EmojiGlyphDrawn {
    QString key;
    QImage image;
};

// Runs on a worker: QPainter on a QImage with its own font engines.
QList<EmojiGlyphDrawn> drawEmojiGlyphs(const QList<std::pair<QString, QString>>& work,
                                       const EmojiGlyphs::Style& style,
                                       const QStringList& families) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(style.pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    QList<EmojiGlyphDrawn> out;
    out.reserve(work.size());
    for (const auto& [key, emoji] : work) {
        // The image has side * dpr device pixels, 69 for 46 at 1.5, while the ratio lets the
        // drawing below use logical pixels.
        QImage image(QSize(style.side, style.side) * style.dpr,
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(style.dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        p.setPen(style.ink);
        p.drawText(QRect(0, 0, style.side, style.side), Qt::AlignCenter, emoji);
        p.end();
        out.push_back({key, std::move(image)});
    }
    return out;
}

}  // namespace

// The application owns the object; the QPointer turns null when it goes, so a later call makes a
// new one instead of using a dead pointer.
EmojiGlyphs& EmojiGlyphs::I() {
    static QPointer<EmojiGlyphs> one;
    if (!one) one = new EmojiGlyphs(QCoreApplication::instance());
    return *one;
}

// All style fields take part, so a picture for another scale or ink is not reused: opaque black at
// scale 2 gives "46/28/2/4278190080/" and then the emoji.
QString EmojiGlyphs::keyOf(const QString& emoji, const Style& style) {
    return QStringLiteral("%1/%2/%3/%4/")
               .arg(style.side)
               .arg(style.pixelSize)
               .arg(style.dpr)
               .arg(style.ink.rgba()) +
           emoji;
}

QImage EmojiGlyphs::glyph(const QString& emoji, const Style& style) const {
    return images_.value(keyOf(emoji, style));
}

void EmojiGlyphs::request(const QStringList& emoji, const Style& style) {
    QList<std::pair<QString, QString>> work;
    for (const QString& e : emoji) {
        QString key = keyOf(e, style);
        if (images_.contains(key) || pending_.contains(key)) continue;
        // Marked before the job starts, so repeats in the list and repaints during the job do not
        // ask twice.
        pending_.insert(key);
        work.push_back({std::move(key), e});
    }
    if (work.isEmpty()) return;
    QStringList families{QStringLiteral("Noto Color Emoji")};
    families << uiFamilies();
    auto* watcher = new QFutureWatcher<QList<EmojiGlyphDrawn>>(this);
    // Connected before setFuture, so the finish of a quick job is not missed.
    connect(watcher, &QFutureWatcher<QList<EmojiGlyphDrawn>>::finished, this,
            [this, watcher, generation = generation_] {
                watcher->deleteLater();
                // clear has emptied pending_ too, so a late result must not remove a key that a
                // newer request has set.
                if (generation != generation_) return;
                // Bounded: a cache over its limit starts again from what is asked next.
                if (images_.size() > kMaxKept) images_.clear();
                for (EmojiGlyphDrawn& d : watcher->future().result()) {
                    pending_.remove(d.key);
                    images_.insert(d.key, std::move(d.image));
                }
                // Sent once per job, after its images are in, so one repaint can show them
                // together.
                emit drawn();
            });
    watcher->setFuture(QtConcurrent::run(drawEmojiGlyphs, work, style, families));
}

void EmojiGlyphs::clear() {
    ++generation_;
    images_.clear();
    pending_.clear();
}

QScrollArea* scrolledGrid(EmojiTileGrid* grid) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // The grid follows the area's width and so works out its columns anew.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(grid);
    area->viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    return area;
}

}  // namespace fenk::ui

#include "moc_emoji_grid.cpp"
