#pragma once
// The local back end's own small translator: a word table between English,
// Chinese and Japanese, and for everything else the text echoed behind a
// marker of the target language, so results are deterministic.
#include <QString>

namespace fenk::backend::demo_translator {

struct Translation {
    QString text;
    QString via;  // "table", "echo", "same" (already in the target language), "skip" (nothing to translate)
};

Translation translate(const QString& text, const QString& target);

}  // namespace fenk::backend::demo_translator
