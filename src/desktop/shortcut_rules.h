#pragma once
// What the shortcut settings accept: an in-app binding may not take another
// action's keys nor Mod with a digit (those open the n-th chat); the global
// screenshot hot key needs a modifier unless it is F1 to F12.
#include "desktop/shortcuts.h"

#include <QString>
#include <optional>

namespace fenk::shortcuts {

// The translated name of what already uses combo (another action's label,
// or the n-th chat); nullopt when action may take it.
std::optional<QString> bindingConflict(ShortcutAction action, const QString& combo, const Bindings& bindings);
bool isNthChatCombo(const QString& combo);
bool hotKeyAcceptable(const QString& combo);

}  // namespace fenk::shortcuts
