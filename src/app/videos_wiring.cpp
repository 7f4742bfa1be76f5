#include "app/videos_wiring.h"

#include "services/tab_prefs.h"
#include "ui/home/home_services.h"
#include "ui/square/square_hooks.h"
#include "ui/videos/video_preload.h"
#include "ui/videos/videos_pane.h"

#include <deque>
#include <optional>

namespace fenk::app {
namespace {

// Only while the user may open the square: offered and its tab not hidden.
bool squareReachable() {
    return ui::HomeServices::I().squareEnabled() != std::optional<bool>(false) &&
           !TabPrefs::layout().get().isHidden(tabs::kSquare);
}

}  // namespace

void wireVideosScreens() {
    ui::square::videosPaneHook() = [](QWidget* parent) -> QWidget* {
        return new ui::videos::VideosPane(ui::videos::VideosPane::Env::standard(), parent);
    };
    auto& home = ui::HomeServices::I();
    // Each home window's preload generation, oldest first: a window rebuilt
    // (a language switch) starts the new one before the old one goes, and the
    // old one's stop must leave the new preload alone.
    static std::deque<qint64> generations;
    auto earlierStart = home.start;
    home.start = [earlierStart] {
        if (earlierStart) earlierStart();
        generations.push_back(ui::videos::VideoPreload::I().start(&squareReachable));
    };
    auto earlierStop = home.stop;
    home.stop = [earlierStop] {
        if (earlierStop) earlierStop();
        if (generations.empty()) return;
        const qint64 generation = generations.front();
        generations.pop_front();
        ui::videos::VideoPreload::I().stop(generation);
    };
}

}  // namespace fenk::app
