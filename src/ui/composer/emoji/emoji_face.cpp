#include "ui/composer/emoji/emoji_face.h"

#include "ui/composer/emoji/emoji_grid.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

#include <memory>

namespace fenk::ui {

namespace {

const char* const kFaceProperty = "fenkEmojiFace";

}  // namespace

void setEmojiFace(QAbstractButton* button, const QString& emoji, int pixelSize) {
    if (!button) return;
    const int side = pixelSize + (pixelSize + 2) / 3;
    // Colour glyphs ignore the ink; one ink lets every face share its picture.
    const EmojiGlyphs::Style style{side, pixelSize, button->devicePixelRatioF(), QColor(Qt::black)};
    button->setIconSize({side, side});
    button->setProperty(kFaceProperty, emoji);
    const QPointer<QAbstractButton> guard(button);
    // True once the face is shown or no longer wanted (a later face replaced it).
    const auto show = [guard, emoji, style] {
        if (!guard || guard->property(kFaceProperty).toString() != emoji) return true;
        const QImage glyph = EmojiGlyphs::I().glyph(emoji, style);
        if (glyph.isNull()) return false;
        guard->setIcon(QIcon(QPixmap::fromImage(glyph)));
        return true;
    };
    if (show()) return;
    button->setIcon(QIcon());
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(&EmojiGlyphs::I(), &EmojiGlyphs::drawn, button, [show, waiting] {
        if (show()) QObject::disconnect(*waiting);
    });
    EmojiGlyphs::I().request({emoji}, style);
}

}  // namespace fenk::ui
