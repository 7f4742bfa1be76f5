#include "ui/stories/story_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::stories {

using namespace fenk::stories;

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

void paintStoryFrame(QPainter& p, const QRect& area, const QImage& picture, const Story& story) {
    QSizeF media(story.media.w, story.media.h);
    if (media.width() <= 0 || media.height() <= 0) media = picture.size();
    const QRectF box = mediaBox(media, area.size()).translated(area.topLeft());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, picture);
    p.setClipRect(box);
    for (const StoryOverlay& o : story.overlays) paintOverlay(p, box, o);
    p.restore();
}

}  // namespace fenk::ui::stories
