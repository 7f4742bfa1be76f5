#pragma once
// A picture story as one JPEG: the picture through its colour filter with
// its overlays on top, painted straight into an image of the final size (the
// medium's own resolution, longer side at most 2560 px), then encoded at
// quality 90. The whole job runs on a worker so the window keeps painting.
#include "feed/story_records.h"

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace fenk::ui::stories::editor {

struct FlattenJob {
    QString picture{};                                  // the picked file
    QString filter{};                                   // "" for none
    QList<fenk::stories::StoryOverlay> overlays{};
    QSize target{};                                     // the image's size in pixels
};

// The painted image (null when the picture cannot be read).
QImage flattenNow(const FlattenJob& job);
// The same, encoded into a new temporary JPEG on a worker; its path, or
// throws when the picture cannot be read or written.
QCoro::Task<QString> flattenToJpeg(FlattenJob job);

// The target of a box F logical px wide and tall enough for the medium.
QSize flattenTarget(QSizeF media, QSizeF box);

}  // namespace fenk::ui::stories::editor
