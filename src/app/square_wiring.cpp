#include "app/square_wiring.h"

#include "feed/square_state.h"
#include "ui/feed/note_lists.h"
#include "ui/home/home_services.h"
#include "ui/settings/settings_hooks.h"
#include "ui/settings/settings_pages.h"

namespace fenk::app {

namespace {
// Unknown until the server answered.
std::optional<bool> squareSwitch() {
    const auto& me = square::squareMe().get();
    return me ? std::optional<bool>(me->enabled) : std::nullopt;
}
}  // namespace

void wireSquareScreens() {
    ui::settings::SettingsPages::I().savedNotes = [](QWidget* parent) -> QWidget* {
        return new ui::feed::SavedNotesView(parent);
    };
    // The square's switch decides whether the home window offers its tab and
    // the privacy page its square rows; the home window hears of each change.
    ui::HomeServices::I().squareEnabled = squareSwitch;
    ui::settings::settingsHooks().squareEnabled = squareSwitch;
    square::squareMe()
        .listen(nullptr,
                [](const std::optional<stories::SquareMe>&) {
                    auto& changed = ui::HomeServices::I().changed;
                    changed.set(changed.get() + 1);
                })
        .release();
}

}  // namespace fenk::app
