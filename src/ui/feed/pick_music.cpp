#include "ui/feed/pick_music.h"

#include "ui/kit/navigator.h"

namespace fenk::ui::feed {

QCoro::Task<std::optional<MusicPick>> pickMusic(const QWidget* context, std::optional<fenk::feed::NoteMusic> music,
                                                bool hasVideo) {
    // Always above the asking page on its own navigator: in the wide layout
    // nav::push would put it into the right pane and answer nothing at once,
    // losing the pick.
    ui::Navigator* nearest = ui::Navigator::of(context);
    if (!nearest) co_return std::nullopt;
    auto pushing = nearest->pushFor<MusicPick>(new MusicPickerPage(std::move(music), hasVideo));
    co_return co_await std::move(pushing);
}

}  // namespace fenk::ui::feed
