#include "app/square_wiring.h"

#include "ui/feed/note_lists.h"
#include "ui/home/home_services.h"
#include "ui/settings/settings_pages.h"

namespace fenk::app {

void wireSquareScreens() {
    ui::settings::SettingsPages::I().savedNotes = [](QWidget* parent) -> QWidget* {
        return new ui::feed::SavedNotesView(parent);
    };
}

}  // namespace fenk::app
