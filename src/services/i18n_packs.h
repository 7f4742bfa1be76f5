#pragma once
// Which languages have texts of their own.
#include <QString>

namespace fenk::i18n {

// The built-in pack, an asset pack or a pack the back end sent earlier.
// Without one a language would show the built-in Simplified Chinese texts.
bool hasPack(const QString& code);

}  // namespace fenk::i18n
