/*
 * Runs the install step of voice recording, then the emoji panel's.
 */
#include "ui/composer/composer_pieces.h"

#include "ui/composer/emoji/emoji_panel.h"
#include "ui/composer/voice/composer_voice.h"

namespace fenk::ui {

void installComposerPieces() {
    installComposerVoice();
    installEmojiPanel();
}

}  // namespace fenk::ui
