/*
 * Lays out and paints the draft's media as square cells, and turns clicks into removals or a
 * request to add more. The items belong to ComposeMedia; the grid keeps only decoded thumbnails
 * and repaints on its changed signal. Painting and hit testing share cellRect and closeRect, so
 * what is drawn and what reacts to a click stay in step.
 */
#include "ui/moments/compose_grid.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/moments/compose_media.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::moments {

namespace {
constexpr int kGridGap = 6;
// The 12 is the two gaps of kGridGap between three cells, so the two numbers must change together.
// A width of 360 or more gives (360 - 12) / 3 = 116.
int sideFor(int width) {
    return (std::clamp(width, 0, 360) - 12) / 3;
}
}  // namespace

ComposeGrid::ComposeGrid(ComposeMedia& media, QWidget* parent) : QWidget(parent), media_(media) {
    setObjectName("composeGrid");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&media_, &ComposeMedia::changed, this, [this] {
        // An added or removed item can change the number of rows, so the layout has to ask for the
        // height again.
        updateGeometry();
        update();
    });
}

bool ComposeGrid::hasPlus() const {
    return !media_.full();
}

int ComposeGrid::side() const {
    return sideFor(width());
}

int ComposeGrid::heightForWidth(int width) const {
    const int cells = int(media_.items().size()) + (hasPlus() ? 1 : 0);
    // Rounds up to whole rows: three items and the plus cell give (4 + 2) / 3 = 2 rows, which at
    // width 360 is 2 * 116 + 6 = 238 high.
    const int rows = (cells + 2) / 3;
    return rows == 0 ? 0 : rows * sideFor(width) + (rows - 1) * kGridGap;
}

QSize ComposeGrid::sizeHint() const {
    return QSize(360, heightForWidth(360));
}

QRect ComposeGrid::cellRect(int index) const {
    const int s = side();
    return QRect((index % 3) * (s + kGridGap), (index / 3) * (s + kGridGap), s, s);
}

QRect ComposeGrid::closeRect(int index) const {
    const QRect cell = cellRect(index);
    return QRect(cell.right() - 22, cell.top() + 2, 20, 20);
}

// Decodes a thumbnail once per path; a failed read is cached as a null image, so it is not retried
// on each paint. The reference points into the hash and may dangle after the next insertion, so
// use it before asking for another path.
const QImage& ComposeGrid::thumbOf(const QString& path) {
    auto it = thumbs_.find(path);
    if (it == thumbs_.end()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Wide images are scaled while decoding, which saves holding the full pixels: 4000 x 3000
        // becomes 300 x 225.
        if (size.isValid() && size.width() > 300) reader.setScaledSize(size.scaled(300, 300 * size.height() / std::max(1, size.width()), Qt::KeepAspectRatio));
        it = thumbs_.insert(path, reader.read());
    }
    return *it;
}

void ComposeGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tg& tg = TgX::tg(this);
    const auto& items = media_.items();
    for (int i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const QRect cell = cellRect(i);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(cell), 4, 4);
        p.save();
        p.setClipPath(clip);
        const QImage& image = thumbOf(item.video ? item.localThumb : item.path);
        if (image.isNull()) {
            p.fillRect(cell, tg.fill);
        } else {
            // The image covers the cell and the clip cuts the excess: 200 x 100 in a cell of 116
            // is drawn 232 x 116, centred.
            const QSize cover = image.size().scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect(cell.center() - QPoint(cover.width() / 2, cover.height() / 2), cover), image);
        }
        if (item.video) paintGlyph(p, Glyph::chevron, QRectF(cell.center() - QPointF(10, 10), QSizeF(20, 20)), Qt::white);
        if (item.uploading) {
            p.fillRect(cell, QColor(0, 0, 0, 110));
            p.setPen(QPen(Qt::white, 2.5));
            p.drawArc(QRectF(cell.center() - QPointF(12, 12), QSizeF(24, 24)), 90 * 16, 270 * 16);
        }
        // Ends the rounded clip and drops the ring's pen, so the close mark is drawn over the
        // dimmed layer.
        p.restore();
        const QRect close = closeRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(close);
        paintGlyph(p, Glyph::close, QRectF(close).adjusted(4, 4, -4, -4), Qt::white);
    }
    if (hasPlus()) {
        const QRect cell = cellRect(int(items.size()));
        p.setPen(Qt::NoPen);
        p.setBrush(tg.fill);
        p.drawRoundedRect(cell, 4, 4);
        paintGlyph(p, Glyph::plus, QRectF(cell.center() - QPointF(14, 14), QSizeF(28, 28)), tg.textMuted);
    }
}

void ComposeGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const auto& items = media_.items();
    for (int i = 0; i < items.size(); ++i)
        if (closeRect(i).contains(pos)) {
            // removeAt shifts the later items, so the loop must not go on after it.
            media_.removeAt(i);
            return;
        }
    if (hasPlus() && cellRect(int(items.size())).contains(pos)) emit addRequested();
}

}  // namespace fenk::ui::moments

#include "moc_compose_grid.cpp"
