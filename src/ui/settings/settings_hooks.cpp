#include "ui/settings/settings_hooks.h"

namespace fenk::ui::settings {

SettingsHooks& settingsHooks() {
    static SettingsHooks hooks;
    return hooks;
}

bool& feedPersonalizedFlag() {
    static bool personalized = true;
    return personalized;
}

}  // namespace fenk::ui::settings
