/*
 * Turns a key, its modifiers and the field's state into one composer command by a fixed order of
 * tests, keeping no state.
 */
#include "ui/composer/composer_keys.h"

namespace fenk::ui::composer_keys {

ComposerKey composerKeyFor(int key, const KeyFlags& f) {
    // The input method keeps Enter, Escape and the arrows while it composes.
    if (f.composing) return ComposerKey::none;
    const bool anyModifier = f.shift || f.alt || f.ctrl || f.meta;
    if (isEnter(key)) {
        if (f.shift || f.alt || f.ctrl) return ComposerKey::newline;
        // Meta+Enter alone does nothing; with Shift, Alt or Ctrl also held it is already a
        // newline.
        return f.meta ? ComposerKey::none : ComposerKey::send;
    }
    if (key == Qt::Key_Up) return f.empty && !anyModifier ? ComposerKey::editLast : ComposerKey::none;
    if (key == Qt::Key_Escape) return anyModifier ? ComposerKey::none : ComposerKey::cancel;
    if (key == Qt::Key_V && f.ctrl && !f.shift && !f.alt) return ComposerKey::paste;
    return ComposerKey::none;
}

}  // namespace fenk::ui::composer_keys
