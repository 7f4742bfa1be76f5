#pragma once
// The app's own sticker pictures, drawn here: three mascots (a rice ball, a
// cat and a cloud) with a face and a mark for each of the 34 stickers. The
// asset path of a sticker is its key; pictures are cached per size.
#include <QPixmap>

namespace fenk {
struct Sticker;
}

namespace fenk::ui::sticker_art {

// The sticker at side x side logical pixels (device pixel ratio dpr).
QPixmap stickerPixmap(const Sticker& sticker, int side, qreal dpr = 2.0);

}  // namespace fenk::ui::sticker_art
