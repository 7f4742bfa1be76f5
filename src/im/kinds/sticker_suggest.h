/*
 * Declares how typed text leads to sticker ids and stickers, with a phrase table whose rows tie
 * one id to several UTF-16 phrases.
 */
#pragma once
// Sticker suggestions while the user types a short message.
#include "services/stickers.h"

#include <vector>

namespace fenk::sticker_suggest {

// The row owns none of its text, so the strings must outlive it.
struct PhraseRow {
    const char* id;
    std::vector<const char16_t*> phrases;
};
const std::vector<PhraseRow>& phraseRows();

QString fold(const QString& text);
QString stickerTypedKey(const QString& text);
int stickerTypedUnits(const QString& text);
QStringList stickerSuggestIds(const QString& text);
QList<Sticker> stickerSuggestions(const QString& text, const std::optional<QString>& mascot);
bool stickerChat(bool peerIsBot, bool isGroup, const std::optional<QString>& peer);

}  // namespace fenk::sticker_suggest
