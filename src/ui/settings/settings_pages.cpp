/*
 * Keeps one shared set of page factories, built on first use.
 */
#include "ui/settings/settings_pages.h"

namespace fenk::ui::settings {

SettingsPages& SettingsPages::I() {
    static SettingsPages pages;
    return pages;
}

}  // namespace fenk::ui::settings
