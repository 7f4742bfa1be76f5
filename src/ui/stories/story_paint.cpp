/*
 * Draws a story's picture and its overlays into a painter. A one-off drawing takes a picture that
 * is already filtered, while a repeated one prepares the scaled and filtered pixels first and then
 * only copies them. Both get the picture's box from the same function, so overlays land on the
 * same spots either way.
 */
#include "ui/stories/story_paint.h"

#include "feed/story_filters.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::stories {

using namespace fenk::stories;

// The text is wrapped at the box's width and measured with a practically endless height; only the
// size of that measure is used. The origin moves to the overlay's centre before the painter turns,
// so the text rotates about its own middle. rot is in radians: M_PI / 2 becomes 90 degrees.
void paintOverlay(QPainter& p, const QRectF& box, const StoryOverlay& o) {
    QFont f = p.font();
    f.setPixelSize(std::max(1, int(std::lround(overlayFontSize(o, box.width())))));
    f.setWeight(QFont::Bold);
    const QFontMetricsF fm(f);
    const QRectF textBox = fm.boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::AlignCenter | Qt::TextWordWrap, o.text);
    const QPointF centre = box.topLeft() + overlayCenter(o, box.size());
    p.save();
    p.translate(centre);
    p.rotate(o.rot * 180.0 / M_PI);
    p.setFont(f);
    const QRectF at(-textBox.width() / 2, -textBox.height() / 2, textBox.width(), textBox.height());
    if (!o.isEmoji()) {
        // A soft dark shadow keeps light text readable on light pictures.
        p.setPen(QColor(0, 0, 0, 138));
        for (const QPointF d : {QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(-1, -1)})
            p.drawText(at.translated(d), Qt::AlignCenter | Qt::TextWordWrap, o.text);
        p.setPen(overlayColor(o.color.isEmpty() ? QStringLiteral("#FFFFFF") : o.color));
    } else {
        p.setPen(Qt::white);
    }
    p.drawText(at, Qt::AlignCenter | Qt::TextWordWrap, o.text);
    p.restore();
}

namespace {

// The size in the story's record wins; the loaded picture's size stands in when either recorded
// side is zero or less.
QRectF pictureBox(const QRect& area, const QImage& picture, const Story& story) {
    QSizeF media(story.media.w, story.media.h);
    if (media.width() <= 0 || media.height() <= 0) media = picture.size();
    return mediaBox(media, area.size()).translated(area.topLeft());
}

// The clip stays set on the painter, so callers wrap this in save() and restore().
void paintOverlays(QPainter& p, const QRectF& box, const Story& story) {
    p.setClipRect(box);
    for (const StoryOverlay& o : story.overlays) paintOverlay(p, box, o);
}

}  // namespace

PreparedPicture prepareStoryPicture(const QImage& picture, const Story& story, const QRect& area, qreal dpr) {
    PreparedPicture out;
    out.box = pictureBox(area, picture, story);
    // The box may lie between pixels, so the pixmap covers it rounded outwards: a box from x 10.25
    // to 110.75 gives a cover from 10 to 111, with the picture drawn 0.25 in. At a ratio of 2 that
    // canvas is 202 pixels wide.
    const QRect cover = out.box.toAlignedRect();
    out.at = cover.topLeft();
    if (picture.isNull() || cover.isEmpty()) return out;
    dpr = std::max<qreal>(dpr, 1);
    // Drawn exactly as onto the screen (same smoothing, same sub-pixel
    // place), then filtered: the filter's colour matrix keeps alpha, so the
    // soft edges stay as they were.
    QImage canvas(QSize(int(std::ceil(cover.width() * dpr)), int(std::ceil(cover.height() * dpr))),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(dpr, dpr);
        p.drawImage(out.box.translated(-QPointF(cover.topLeft())), picture);
    }
    if (const auto filter = filters::storyColorFilter(story.filter)) filter->apply(canvas);
    out.pixmap = QPixmap::fromImage(std::move(canvas));
    out.pixmap.setDevicePixelRatio(dpr);
    return out;
}

void paintStoryFrame(QPainter& p, const PreparedPicture& prepared, const Story& story) {
    p.save();
    p.drawPixmap(prepared.at, prepared.pixmap);
    paintOverlays(p, prepared.box, story);
    p.restore();
}

void paintStoryFrame(QPainter& p, const QRect& area, const QImage& picture, const Story& story) {
    const QRectF box = pictureBox(area, picture, story);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, picture);
    paintOverlays(p, box, story);
    p.restore();
}

}  // namespace fenk::ui::stories
