#pragma once
// Which composer command a key stands for. Pure, so the key table can be
// checked without a window.
#include <Qt>

namespace fenk::ui::composer_keys {

enum class ComposerKey { send, newline, editLast, cancel, paste, none };

struct KeyFlags {
    bool alt = false;
    bool composing = false;  // an input method has an unfinished composition
    bool ctrl = false;
    bool empty = false;      // the field's text is empty (not trimmed)
    bool meta = false;
    bool shift = false;
};

ComposerKey composerKeyFor(int key, const KeyFlags& flags);

// Main Enter or the keypad's Enter.
inline bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace fenk::ui::composer_keys
