#pragma once
// The pixel-sized fonts of the painted moments views.
#include <QFont>

namespace fenk::ui::moments {

inline QFont momentsFont(int px, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

}  // namespace fenk::ui::moments
