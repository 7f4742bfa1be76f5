#pragma once
// Registers the composer's pieces that live in their own folders: voice
// recording and the emoji and sticker panel with its suggestions.
namespace fenk::ui {

void installComposerPieces();

}  // namespace fenk::ui
