#pragma once
// One drawing of a story: its (already filtered) picture fitted and centred
// in the area, and its overlays on top in list order, placed by fractions
// of the drawn picture's box so they sit alike at any size.
#include "feed/story_records.h"

#include <QImage>
#include <QRect>

class QPainter;

namespace fenk::ui::stories {

void paintStoryFrame(QPainter& p, const QRect& area, const QImage& picture, const fenk::stories::Story& story);
// One overlay in a media box (box in painter coordinates).
void paintOverlay(QPainter& p, const QRectF& box, const fenk::stories::StoryOverlay& overlay);

}  // namespace fenk::ui::stories
