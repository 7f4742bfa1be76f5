/*
 * Paints a call's participants as a scrolling grid of tiles, with an optional stage for one larger
 * picture. setModel stores the model, relayout() turns its tile count and the viewport's size into
 * geometry_ and the scroll range, and painting walks model and geometry side by side by index.
 * Pictures are not kept here: frameOf_ is asked for them by key at each paint. Without a picture a
 * tile falls back to the avatar.
 */
#include "ui/gcalls/gcall_grid_view.h"

#include "ui/gcalls/gcall_glyphs.h"
#include "ui/theme/theme.h"
#include "ui/widgets/avatar_painter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace fenk::ui::gcalls {
namespace {
const QColor kTileFill(0x2a, 0x2d, 0x34);
const QColor kSpeaking = QColor::fromRgba(0xFF22B35E);
constexpr int kGap = 2;  // between tiles, so borders never touch
}  // namespace

void drawCovering(QPainter& p, const QImage& image, const QRectF& target, bool mirror) {
    if (image.isNull() || target.isEmpty()) return;
    const QSizeF scaled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    // Scales the target back into image pixels to find the part to show. A 640 by 480 image in a
    // 320 by 320 target would cover it at about 427 by 320, so the crop is 480 by 480, taken from
    // x = 80.
    const QSizeF crop(target.width() * image.width() / scaled.width(), target.height() * image.height() / scaled.height());
    const QRectF source((image.width() - crop.width()) / 2, (image.height() - crop.height()) / 2, crop.width(),
                        crop.height());
    p.save();
    if (mirror) {
        // Maps x to 2 * centre - x, which flips the picture and leaves the target where it was:
        // with edges at 100 and 300, 100 goes to 300 and back.
        p.translate(target.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    p.drawImage(target, image, source);
    p.restore();
}

void drawContained(QPainter& p, const QImage& image, const QRectF& target) {
    if (image.isNull() || target.isEmpty()) return;
    // Keeps the whole image and leaves bars: 1600 by 900 in an 800 by 600 target becomes 800 by
    // 450, with 75 px free above and below.
    const QSizeF scaled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(target.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
}

GcallGridView::GcallGridView(std::function<QImage(const QString&)> frameOf, QWidget* parent)
    : QAbstractScrollArea(parent), frameOf_(std::move(frameOf)) {
    setObjectName(QStringLiteral("gcall-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tells Qt not to clear the viewport first, so paintInto must fill all of the visible area
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    avatars_ = std::make_unique<AvatarPainter>([this] { viewport()->update(); });
}

// Defined here, where AvatarPainter is a complete type, which the unique_ptr needs to delete it.
GcallGridView::~GcallGridView() = default;

void GcallGridView::setModel(GcallGridModel model) {
    model_ = std::move(model);
    relayout();
    viewport()->update();
}

void GcallGridView::relayout() {
    geometry_ = tileGeometry(int(model_.tiles.size()), model_.stage.has_value(), viewport()->size());
    const bool scrolls = geometry_.layout.scroll;
    // Content 900 px high in a 600 px viewport scrolls from 0 to 300. A range of 0 hides the bar,
    // and setRange pulls a position that is now too large back into the range.
    const int range = scrolls ? std::max(0, geometry_.contentHeight - viewport()->height()) : 0;
    verticalScrollBar()->setRange(0, range);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
}

// Gives the tile's place in the viewport as painted now: with the bar at 100, a tile laid out at y
// = 250 is reported at 150. An unknown uid gives an empty rect.
QRect GcallGridView::tileRect(const QString& uid) const {
    for (size_t i = 0; i < model_.tiles.size() && i < geometry_.tiles.size(); ++i)
        if (model_.tiles[i].uid == uid)
            return geometry_.tiles[i].translated(geometry_.contentLeft, -verticalScrollBar()->value());
    return {};
}

void GcallGridView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

bool GcallGridView::viewportEvent(QEvent* e) {
    // The scroll bar coming or going narrows the viewport, not the widget.
    if (e->type() == QEvent::Resize) relayout();
    return QAbstractScrollArea::viewportEvent(e);
}

void GcallGridView::scrollContentsBy(int, int) {
    // The stage stays put while the tiles move, so the contents cannot simply be shifted and are
    // painted anew.
    viewport()->update();
}

void GcallGridView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    paintInto(p, e->rect());
}

void GcallGridView::paintInto(QPainter& p, const QRect& visible) {
    p.fillRect(visible, QColor(0x16, 0x18, 0x1d));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!geometry_.stage.isEmpty()) paintStage(p, geometry_.stage);
    const int top = verticalScrollBar()->value();
    // Both sizes bound the index, so a tile without a laid-out rect is skipped.
    for (size_t i = 0; i < model_.tiles.size() && i < geometry_.tiles.size(); ++i) {
        const QRect box = geometry_.tiles[i].translated(geometry_.contentLeft, -top);
        if (!box.intersects(visible)) continue;
        paintTile(p, model_.tiles[i], box);
    }
}

void GcallGridView::paintStage(QPainter& p, const QRect& box) {
    // The black fill remains as bars around the picture, and as the whole stage while no frame has
    // come.
    p.fillRect(box, Qt::black);
    if (model_.stage) {
        drawContained(p, frameOf_ ? frameOf_(model_.stage->key) : QImage(), box);
        const QFont f = uiFont(13, 500);
        p.setFont(f);
        const QString caption = QFontMetrics(f).elidedText(model_.stage->caption, Qt::ElideRight, box.width() - 40);
        const QRectF pill(box.left() + 12, box.top() + 12, QFontMetrics(f).horizontalAdvance(caption) + 20, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(pill, 13, 13);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, caption);
    }
}

void GcallGridView::paintTile(QPainter& p, const GcallTile& tile, const QRect& outer) {
    // Each tile gives up 2 px per side, so two adjoining tiles have 4 px between them; what is
    // left under 8 px either way is not painted.
    const QRectF box = QRectF(outer).adjusted(kGap, kGap, -kGap, -kGap);
    if (box.width() < 8 || box.height() < 8) return;
    QPainterPath round;
    round.addRoundedRect(box, 10, 10);
    p.save();
    p.setClipPath(round);
    p.fillRect(box, kTileFill);
    // With the camera off the frame is not even asked for, so an old picture cannot stay on the
    // tile.
    const QImage picture = tile.camOn && frameOf_ ? frameOf_(tile.videoKey) : QImage();
    if (!picture.isNull()) {
        // One's own picture is mirrored, as in a looking glass; the others are shown as they come.
        drawCovering(p, picture, box, tile.me);
    } else {
        // The avatar takes 42 % of the shorter side, within 28 to 88 px: a tile 150 px high gets
        // 63, one of 300 px would get 126 and is held at 88.
        const int side = std::clamp(int(std::min(box.width(), box.height()) * 0.42), 28, 88);
        const QRect face(int(box.center().x()) - side / 2, int(box.center().y()) - side / 2, side, side);
        avatars_->paint(p, face, tile.uid, tile.avatarName.isEmpty() ? tile.name : tile.avatarName, tile.face);
    }
    // Name and marks on a shade at the foot, readable over any picture.
    const bool compact = geometry_.compact;
    const QFont nameFont = uiFont(compact ? 11 : 13, 500);
    const qreal foot = compact ? 24 : 30;
    const QRectF footBox(box.left(), box.bottom() - foot, box.width(), foot);
    QLinearGradient shade(footBox.topLeft(), footBox.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(footBox, shade);
    const qreal mark = compact ? 14 : 16;
    // right moves leftwards as marks are placed, and the name gets what remains. In normal size
    // with the foot from 0 to 200, it starts at 192, is 172 after the microphone mark and 152
    // after the camera mark; the name then spans 8 to 148.
    qreal right = footBox.right() - 8;
    if (tile.muted) {
        right -= mark;
        paintCallGlyph(p, CallGlyph::micOff, QRectF(right, footBox.center().y() - mark / 2, mark, mark),
                       QColor(0xff, 0x6b, 0x6b));
        right -= 4;
    }
    // In a voice call a camera that is off is the normal state, so it gets no mark.
    if (model_.videoCall && !tile.camOn) {
        right -= mark;
        paintCallGlyph(p, CallGlyph::cameraOff, QRectF(right, footBox.center().y() - mark / 2, mark, mark),
                       QColor(255, 255, 255, 200));
        right -= 4;
    }
    p.setFont(nameFont);
    p.setPen(Qt::white);
    const QRectF nameBox(footBox.left() + 8, footBox.top(), std::max(0.0, right - footBox.left() - 12), foot);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(nameFont).elidedText(tile.name, Qt::ElideRight, int(nameBox.width())));
    // Drops the rounded clip before the speaking ring is drawn; the ring's 1.5 px inset is half
    // its pen, which puts its outer edge on the tile's edge.
    p.restore();
    if (tile.speaking) {
        p.setPen(QPen(kSpeaking, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
    }
}

}  // namespace fenk::ui::gcalls

#include "moc_gcall_grid_view.cpp"
