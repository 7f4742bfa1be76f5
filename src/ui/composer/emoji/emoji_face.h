#pragma once
// A button whose face is one colour emoji shows it as an icon drawn on a
// worker (EmojiGlyphs), not as text: shaping and drawing a colour emoji glyph
// decodes its bitmap each time, and the first one loads the whole font, too
// long for the UI thread. The face is empty until its picture arrives.
#include <QString>

class QAbstractButton;

namespace fenk::ui {

// Sets (or replaces) the button's emoji face, drawn at pixelSize in a square
// a third larger; the button's text is left as it is (a count beside it).
void setEmojiFace(QAbstractButton* button, const QString& emoji, int pixelSize = 18);

}  // namespace fenk::ui
