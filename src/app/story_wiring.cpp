/*
 * Fills the hooks that the chats tab, home, chat rows, moments and settings expose with story
 * widgets, lookups and actions. The rows and the preview lookup share the one
 * stories::storyStore(). Wiring only stores closures: a widget is made when its hook is called.
 * home.start is extended rather than replaced, so wiring done earlier keeps its start step.
 */
#include "app/story_wiring.h"

#include "feed/square_state.h"
#include "feed/story_reply.h"
#include "feed/story_requests.h"
#include "im/session/im.h"
#include "feed/story_store.h"
#include "im/kinds/kind_hooks.h"
#include "ui/chat/rows/story_reply_block.h"
#include "ui/chats/chat_list_view.h"
#include "ui/chats/chats_env.h"
#include "ui/home/home_services.h"
#include "ui/moments/moments_pages.h"
#include "im/moments/moments_store.h"
#include "ui/stories/stories_pull.h"
#include "ui/stories/stories_row.h"
#include "ui/stories/story_open.h"
#include "ui/stories/editor/story_editor_page.h"
#include "ui/stories/square_blocks_page.h"
#include "ui/settings/settings_hooks.h"
#include "util/detach.h"

#include <QPointer>
#include <QTimer>

namespace fenk::app {
namespace {

// The preview picture of a story the store knows; none otherwise.
std::optional<QString> knownPreview(const QString& id) {
    // An id listed as gone gives no preview even if the feed still holds the story, so this test
    // has to come before the search.
    if (stories::goneStories().get().contains(id)) return std::nullopt;
    const auto& feed = stories::storyStore().feed();
    for (const auto& s : feed.mine)
        if (s.id == id) return s.media.preview();
    for (const auto& g : feed.groups)
        for (const auto& s : g.stories)
            if (s.id == id) return s.media.preview();
    return std::nullopt;
}

// Has the signature that both the chat rows and the moments inbox expect. The task is detached, so
// neither caller waits for the story to open.
void openByID(QWidget* context, const QString& id) {
    detach(ui::stories::openStoryById(context, id), "open story");
}

}  // namespace

void wireStoryScreens() {
    ui::chats::hooks().storiesRow = [](QWidget* parent) -> QWidget* {
        auto* row = new ui::stories::StoriesRow(stories::storyStore(), false, parent);
        // The tab makes its chat list after the row: a pull at its top opens the row.
        QTimer::singleShot(0, row, [parent = QPointer<QWidget>(parent)] {
            // By the time this runs either widget may be gone: the timer is dropped with row, its
            // context, and the QPointer reads null once the parent is deleted. A list that already
            // has a StoriesPull gets no second one.
            auto* list = parent ? parent->findChild<ui::chats::ChatListView*>() : nullptr;
            if (list && !list->findChild<ui::stories::StoriesPull*>())
                new ui::stories::StoriesPull(list, stories::storyStore(), stories::storiesExpanded());
        });
        return row;
    };
    ui::HomeServices::I().storiesHeader = [](QWidget* parent) -> QWidget* {
        return new ui::stories::StoriesHeader(stories::storyStore(), parent);
    };
    kinds::KindHooks::I().storyReplySummary = [](const kinds::Msg& m) -> kinds::OptText {
        const auto reply = stories::parseStoryReply(m);
        if (!reply) return std::nullopt;
        return reply->summary();
    };
    ui::chat::rows::storyOpenHook() = openByID;
    auto& moments = ui::moments::momentsHooks();
    moments.storyPreview = knownPreview;
    moments.openStory = openByID;
    moments.storiesRow = [](QWidget* parent) -> QWidget* {
        return new ui::stories::StoriesRow(stories::storyStore(), true, parent, &fenk::moments::Moments::I().tabOpen);
    };
    // Everything the coroutine needs comes in as parameters, which its frame keeps across the
    // co_await. Captures would live in the lambda object instead, which a suspended coroutine does
    // not keep alive.
    ui::stories::storyEditor() = [](QWidget* context, QString path, bool isVideo) -> QCoro::Task<> {
        auto editing = ui::stories::editor::openStoryEditor(context, std::move(path), isVideo);
        co_await std::move(editing);
    };
    // The square state is fetched as the home window starts (not awaited).
    auto& home = ui::HomeServices::I();
    // The previous start is copied into the closure before the assignment; calling home.start from
    // inside would call itself.
    home.start = [before = home.start] {
        if (before) before();
        detach(fenk::square::refreshSquareMe([] { return stories::requests::squareMe(Im::I().biz()); }),
               "square state");
    };
    ui::settings::settingsHooks().squareBlocksPage = []() -> QWidget* {
        return new ui::stories::SquareBlocksPage(ui::stories::SquareBlocksPage::standardEnv());
    };
}

}  // namespace fenk::app
