#include "app/videos_wiring.h"

#include "services/tab_prefs.h"
#include "ui/home/home_services.h"
#include "ui/square/square_hooks.h"
#include "ui/videos/video_preload.h"
#include "ui/videos/videos_pane.h"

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
    // The generation of the home window's preload, so a late stop of an older
    // window leaves a newer one's alone.
    static std::optional<qint64> generation;
    auto earlierStart = home.start;
    home.start = [earlierStart] {
        if (earlierStart) earlierStart();
        generation = ui::videos::VideoPreload::I().start(&squareReachable);
    };
    auto earlierStop = home.stop;
    home.stop = [earlierStop] {
        if (earlierStop) earlierStop();
        ui::videos::VideoPreload::I().stop(generation);
    };
}

}  // namespace fenk::app
