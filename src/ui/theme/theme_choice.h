#pragma once
// The user's theme choice, kept in the device-wide preference "themeMode"
// ("system", "light" or "dark"); FENK_THEME still wins at start.
#include "ui/theme/theme_controller.h"

namespace fenk::ui {

inline constexpr char kThemeModeKey[] = "themeMode";

// Applies the mode now and keeps it for the next start.
void chooseThemeMode(ThemeMode mode);

}  // namespace fenk::ui
