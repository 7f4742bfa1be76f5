// The media gallery: shared load runs that skip pages without media (at most
// 30 loader calls), no duplicates, the position label, and the grid.
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QLabel>

#include "im/session/im_async.h"
#include "support/ui_helpers.h"
#include "ui/fake_video_player.h"
#include "ui/kit/navigator.h"
#include "ui/media/gallery_state.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_grid.h"
#include "ui/media/viewer_route.h"

namespace fenk::ui::media_pages {
namespace {

// The path lies under a folder that is not meant to exist, so these items count only for their ids
// and order. The stated size of 800 x 600 has to come from here, since no file can supply it.
MediaItem galleryPicture(const QString& id) {
    return MediaItem{.id = id, .localPath = "/nonexistent/" + id + ".jpg", .size = QSize(800, 600)};
}
QList<MediaItem> galleryPictures(std::initializer_list<const char*> ids) {
    QList<MediaItem> out;
    for (const char* id : ids) out.append(galleryPicture(id));
    return out;
}

// A loader serving scripted pages: each a list of ids and the at-start flag;
// "fail" throws; past the script, empty pages that never reach the start.
struct ScriptedLoader {
    struct Page {
        QList<MediaItem> items;
        bool atStart = false;
        bool fail = false;
    };
    QList<Page> pages;
    int calls = 0;
    // The returned function keeps a bare pointer to this object. The tests that build a
    // GalleryState therefore declare the script first, so that it is destroyed after the state.
    OlderLoader fn() {
        return [this]() { return next(this); };
    }
    // The script comes in as a parameter because a coroutine copies its parameters into its frame,
    // while a capture would stay behind in the lambda object.
    static QCoro::Task<std::pair<QList<MediaItem>, bool>> next(ScriptedLoader* self) {
        // A real loader answers later: runs started meanwhile must join.
        auto later = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(later);
        // The count rises only after the sleep, so it tells how many answers were given. A failing
        // page uses up its place too: the call after it gets the next page.
        const int i = self->calls++;
        if (i < self->pages.size()) {
            if (self->pages[i].fail) throw std::runtime_error("history unavailable");
            co_return std::pair{self->pages[i].items, self->pages[i].atStart};
        }
        co_return std::pair{QList<MediaItem>{}, false};
    }
};

TEST(GalleryState, OpeningAtTheOldestLoadsAtOnceAndPreviousSkipsEmptyPages) {
    ScriptedLoader loader;
    // Three empty pages come first, then "a" and "b", so one run makes four calls. The three
    // opening items grow to five and "c" moves from place 1 to 3, hence "3 / 5+".
    loader.pages = {{}, {}, {}, {galleryPictures({"a", "b"})}, {galleryPictures({"z"}), true}};
    GalleryState state(galleryPictures({"c", "d", "e"}), "c", false, loader.fn());
    EXPECT_EQ(state.label(), "1 / 3+");
    EXPECT_TRUE(state.hasPrev()) << "older items may exist";
    state.prefetchSoon();  // what opening does
    // Both conditions are needed: the fourth call is counted inside the loader, before the run has
    // added its items and ended.
    test::waitUntil([&] { return loader.calls >= 4 && !state.loading(); });
    EXPECT_EQ(loader.calls, 4) << "three pages without media skipped";
    EXPECT_EQ(state.label(), "3 / 5+");
    test::await(state.prev());
    EXPECT_EQ(state.currentId(), "b") << "the newest of the loaded items";
    // From "b" one step leads to "a" and the next to "z", which sits on the last scripted page.
    // That page also sets the start flag, so the label becomes "1 / 6".
    test::await(state.prev());
    test::await(state.prev());
    EXPECT_EQ(state.currentId(), "z");
    EXPECT_TRUE(state.atStart());
    EXPECT_FALSE(state.hasPrev());
    EXPECT_EQ(state.label(), "1 / 6") << "no \"+\" once the start is reached";
}

TEST(GalleryState, ARunStopsAfterThirtyCallsAndRunsAreShared) {
    ScriptedLoader loader;  // only empty pages
    GalleryState state(galleryPictures({"a"}), "a", false, loader.fn());
    // Both runs are started before either is awaited. The loader is still asleep when the second
    // begins, so separate runs would push the count past the limit checked below.
    auto first = state.loadMore();
    auto second = state.loadMore();  // joins the running one
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(loader.calls, GalleryState::kMaxLoaderCalls);
    EXPECT_FALSE(state.loading());
}

TEST(GalleryState, OverlapsAreNotAddedTwiceAndAMissingIdShowsTheFirst) {
    ScriptedLoader loader;
    // "b" and "c" are in the list already, so only "a" is new and it goes in front of them.
    loader.pages = {{galleryPictures({"a", "b", "c"}), true}};
    GalleryState state(galleryPictures({"b", "c", "d"}), "gone", false, loader.fn());
    EXPECT_EQ(state.index(), 0);
    test::await(state.loadMore());
    QStringList ids;
    for (const auto& item : state.items()) ids << item.id;
    EXPECT_EQ(ids.join(','), "a,b,c,d");
}

TEST(GalleryState, AFailureStopsPrefetchingUntilRetried) {
    ScriptedLoader loader;
    // The first page throws and the second brings "a" with the start flag, so the retry has
    // something to find.
    loader.pages = {{{}, false, true}, {galleryPictures({"a"}), true}};
    GalleryState state(galleryPictures({"b"}), "b", false, loader.fn());
    int failures = 0;
    QObject::connect(&state, &GalleryState::loadFailed, [&](const QString& err) {
        ++failures;
        EXPECT_TRUE(err.contains("history unavailable"));
    });
    test::await(state.loadMore());
    EXPECT_TRUE(state.failed());
    state.prefetchSoon();
    state.go(0);
    // This gives a load started by either call above the chance to reach the loader and raise the
    // count.
    test::processEvents();
    EXPECT_EQ(loader.calls, 1) << "no automatic retry";
    EXPECT_EQ(failures, 1);
    state.retry();  // the grid scrolled near its end
    test::waitUntil([&] { return loader.calls >= 2 && !state.loading(); });
    EXPECT_EQ(loader.calls, 2);
    EXPECT_FALSE(state.failed());
    EXPECT_EQ(state.items().size(), 2);
}

TEST(GalleryGrid, ColumnsPerWidth) {
    // The shared mode rounds up: 400 / 130 is a little over 3, so there are 4 columns of 100. At
    // 130 one column is enough, and at 131 a second is needed. A narrow gallery still gets one
    // column.
    EXPECT_EQ(MediaGrid::columnsFor(MediaGrid::Mode::gallery, 720), 6);
    EXPECT_EQ(MediaGrid::columnsFor(MediaGrid::Mode::gallery, 100), 1);
    EXPECT_EQ(MediaGrid::columnsFor(MediaGrid::Mode::shared, 400), 4) << "cells at most 130 wide";
    EXPECT_EQ(MediaGrid::columnsFor(MediaGrid::Mode::shared, 130), 1);
    EXPECT_EQ(MediaGrid::columnsFor(MediaGrid::Mode::shared, 131), 2);
}

TEST(GalleryView, GridPicksAnItemAndNavigationFollowsTheState) {
    test::ScopedFakeVideo fakeVideo;
    Navigator nav;
    test::showSized(&nav, 1100, 760);
    ScriptedLoader loader;
    loader.pages = {{galleryPictures({"a"}), true}};
    QList<MediaItem> items = galleryPictures({"b", "c", "d"});
    // This is "c", the item clicked in the grid later, so the click opens a video and needs the
    // fake player.
    items[1].isVideo = true;
    items[1].duration = 75;
    auto* view = new MediaGalleryView(items, "d", false, loader.fn());
    im_async::spawn(showViewerScene(&nav, view, QColor(0, 0, 0, 138)));
    // The view starts loading by itself, so the test waits for the start flag before it reads "4 /
    // 4".
    test::waitUntil([&] { return view->state()->atStart(); });
    test::processEvents();
    ASSERT_NE(view->itemView(), nullptr);
    EXPECT_EQ(test::need<QLabel>(view->itemView(), "mediaNavLabel")->text(), "4 / 4") << "loaded to the start";
    EXPECT_FALSE(test::need(view->itemView(), "mediaNext")->isEnabled()) << "the newest item";
    view->openList();
    ASSERT_TRUE(view->grid());
    EXPECT_EQ(view->grid()->count(), 4);
    // The newest first: cell 1 is "c".
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {}, view->grid()->cellRect(1).center().toPoint());
    test::processEvents();
    EXPECT_FALSE(view->listOpen());
    EXPECT_EQ(view->state()->currentId(), "c");
    // The pointer becomes null when the view is destroyed, which shows that Escape deletes it. The
    // plain pointer must not be used after that.
    QPointer<MediaGalleryView> alive(view);
    QTest::keyClick(view->itemView(), Qt::Key_Escape);
    test::flushDeletes();
    EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace fenk::ui::media_pages
