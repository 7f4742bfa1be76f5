#pragma once
// One drawing of a story: its (already filtered) picture fitted and centred
// in the area, and its overlays on top in list order, placed by fractions
// of the drawn picture's box so they sit alike at any size.
#include "feed/story_records.h"

#include <QImage>
#include <QPixmap>
#include <QRect>

class QPainter;

namespace fenk::ui::stories {

void paintStoryFrame(QPainter& p, const QRect& area, const QImage& picture, const fenk::stories::Story& story);

// A story's picture made ready for one area: fitted, scaled and filtered
// once, so a playing story's frames only copy it.
struct PreparedPicture {
    QPixmap pixmap{};  // the picture's pixels (device pixels), transparent around its box
    QPoint at{};       // where the pixmap goes, in the area's painter coordinates
    QRectF box{};      // the picture's box (overlays are placed by it)
};
// `picture` unfiltered; the story's colour filter is applied to the scaled
// pixels, drawn as paintStoryFrame would draw the filtered picture.
PreparedPicture prepareStoryPicture(const QImage& picture, const fenk::stories::Story& story, const QRect& area,
                                    qreal dpr);
void paintStoryFrame(QPainter& p, const PreparedPicture& prepared, const fenk::stories::Story& story);
// One overlay in a media box (box in painter coordinates).
void paintOverlay(QPainter& p, const QRectF& box, const fenk::stories::StoryOverlay& overlay);

}  // namespace fenk::ui::stories
