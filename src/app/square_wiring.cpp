#include "app/square_wiring.h"

#include "engine/next_frame.h"
#include "feed/square_state.h"
#include "feed/story_requests.h"
#include "im/session/im.h"
#include "ui/feed/note_lists.h"
#include "ui/home/home_services.h"
#include "ui/settings/settings_hooks.h"
#include "ui/settings/settings_pages.h"
#include "util/detach.h"

#include <QCoreApplication>

namespace fenk::app {

void refreshSquareState() {
    Im& im = Im::I();
    if (!im.signedIn()) return;
    fenk::detach(
        [](Im* imp) -> QCoro::Task<> {
            auto refreshing = square::refreshSquareMe([imp] { return stories::requests::squareMe(imp->biz()); });
            co_await std::move(refreshing);
        }(&im),
        "square state");
}

void wireSquareScreens() {
    ui::settings::SettingsPages::I().savedNotes = [](QWidget* parent) -> QWidget* {
        return new ui::feed::SavedNotesView(parent);
    };
    // The square's switch decides whether the home window offers its tab and
    // the privacy page its square rows.
    auto& home = ui::HomeServices::I();
    home.squareEnabled = [] { return square::squareEnabled(); };
    ui::settings::settingsHooks().squareEnabled = [] { return square::squareEnabled(); };
    square::squareMe()
        .listen(nullptr,
                [](const std::optional<square::SquareMe>&) {
                    auto& changed = ui::HomeServices::I().changed;
                    changed.set(changed.get() + 1);
                })
        .release();
    auto earlierStart = home.start;
    home.start = [earlierStart] {
        if (earlierStart) earlierStart();
        addPostFrameCallback([] { refreshSquareState(); }, qApp);
    };
}

}  // namespace fenk::app
