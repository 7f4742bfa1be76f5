// What a user waits for on the moments screens: one frame of the timeline
// while scrolling through 10k posts (p99 over the frames), a change event
// (a like arriving for a post in view), the first page shown on an empty
// timeline and a further page joining the end of a long one, and the
// album's regrouping of 10k posts.
#include "engine/clock.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/preferences.h"
#include "ui/moments/album_rows.h"
#include "ui/moments/moments_host.h"
#include "ui/moments/post_list.h"
#include "ui/moments/timeline_view.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>

namespace {

using fenk::Json;
using fenk::moments::MomentPost;
using namespace fenk::ui::moments;

QList<MomentPost> tenThousandPosts() {
    QList<MomentPost> posts;
    const qint64 start = 1'765'000'000'000;
    for (int i = 0; i < 10'000; ++i) {
        Json p = {{"id", "p" + std::to_string(i)},
                  {"author", "u" + std::to_string(i % 300)},
                  {"text", "A day out number " + std::to_string(i) + ", with a few words about where we went and what we saw."},
                  {"createdAt", QDateTime::fromMSecsSinceEpoch(start - qint64(i) * 3'600'000, Qt::UTC).toString(Qt::ISODate).toStdString()}};
        if (i % 3 == 0) p["media"] = {{{"type", "img"}, {"url", "http://127.0.0.1:1/media/a.jpg"}, {"w", 800}, {"h", 600}}};
        if (i % 4 == 0) p["likes"] = {{{"user", "u1"}}, {{"user", "u2"}}};
        if (i % 5 == 0) p["comments"] = {{{"id", "c1"}, {"user", "u3"}, {"text", "Lovely"}}};
        posts << MomentPost::fromJson(p);
    }
    return posts;
}

struct Timeline {
    fenk::Im im;
    fenk::MemoryPreferences prefs;
    fenk::moments::Moments store{im, {}, prefs};
    PostList* list;
    MomentsHost host;
    TimelineView* view;
    Timeline() {
        fenk::moments::Moments::setInstance(&store);
        list = new PostList([](std::optional<QString>) -> QCoro::Task<PostPage> { co_return PostPage{}; });
        list->seed({std::nullopt, tenThousandPosts()});
        view = new TimelineView(*list, host, {});
        view->resize(420, 800);
        view->show();
        view->viewport()->repaint();
    }
    ~Timeline() {
        delete view;
        delete list;
        fenk::moments::Moments::setInstance(nullptr);
    }
};

void BM_MomentsTimelineScrollFrame10k(benchmark::State& state) {
    Timeline t;
    auto* bar = t.view->verticalScrollBar();
    std::vector<double> frames;
    int y = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        y += 120;  // a wheel notch
        if (y > bar->maximum()) y = 0;
        bar->setValue(y);
        t.view->viewport()->repaint();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) state.counters["p99_ms"] = frames[size_t(double(frames.size() - 1) * 0.99)];
}
BENCHMARK(BM_MomentsTimelineScrollFrame10k)->Iterations(2000)->Unit(benchmark::kMillisecond);

void BM_MomentsTimelineChangeEvent10k(benchmark::State& state) {
    Timeline t;
    t.view->verticalScrollBar()->setValue(40'000);
    t.view->viewport()->repaint();
    const int first = t.view->rowAt(0) - t.view->headerRows();
    const QString id = t.list->posts()[std::max(0, first)].id;
    bool on = true;
    for (auto _ : state) {
        // The list was seeded, not loaded through the store: its copy is the base.
        const std::optional<MomentPost> cached = t.store.cached(id);
        const MomentPost p = cached ? *cached : t.list->posts()[t.list->indexOf(id)];
        t.store.changed(id, fenk::moments::withLike(p, "u9", on));
        on = !on;
    }
}
BENCHMARK(BM_MomentsTimelineChangeEvent10k)->Unit(benchmark::kMicrosecond);

// Pages of 20 cut from the 10k posts, the cursor being the last post's id;
// the answer is ready at once, so only the list and the view are measured.
PostList::Loader pagesOf(const QList<MomentPost>& all) {
    return [&all](std::optional<QString> cursor) -> QCoro::Task<PostPage> {
        int from = 0;
        if (cursor)
            while (from < all.size() && all[from].id != *cursor) ++from;
        if (cursor) ++from;
        PostPage page;
        page.posts = all.mid(from, 20);
        if (from + 20 < all.size()) page.next = page.posts.last().id;
        co_return page;
    };
}

// The tab's first page: the list loads 20 posts and the view paints them.
void BM_MomentsTimelineFirstPage(benchmark::State& state) {
    const QList<MomentPost> all = tenThousandPosts();
    Timeline t;
    for (auto _ : state) {
        PostList list(pagesOf(all));
        TimelineView view(list, t.host, {});
        view.resize(420, 800);
        view.show();
        auto loading = list.refresh();
        view.viewport()->repaint();
        benchmark::DoNotOptimize(list.posts().size());
    }
}
BENCHMARK(BM_MomentsTimelineFirstPage)->Unit(benchmark::kMillisecond);

// Scrolled to the end of 10k posts, the next page of 20 joins and the view
// paints the frame that shows its first tiles.
void BM_MomentsTimelineMorePage10k(benchmark::State& state) {
    QList<MomentPost> all = tenThousandPosts();
    const QList<MomentPost> tail = all;
    for (int round = 1; round <= 2; ++round)
        for (MomentPost p : tail) {
            p.id += QString("r%1").arg(round);
            all << p;
        }
    Timeline t;
    PostList list(pagesOf(all));
    list.seed({all[9'999].id, all.mid(0, 10'000)});
    TimelineView view(list, t.host, {});
    view.resize(420, 800);
    view.show();
    auto* bar = view.verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->maximum());
        auto joining = list.more();
        view.viewport()->repaint();
        if (!list.next()) state.SkipWithError("ran out of pages");
    }
    state.counters["posts"] = double(list.posts().size());
}
BENCHMARK(BM_MomentsTimelineMorePage10k)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_MomentsAlbumRegroup10k(benchmark::State& state) {
    const QList<MomentPost> posts = tenThousandPosts();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(albumRows(posts, now, true).size());
}
BENCHMARK(BM_MomentsAlbumRegroup10k)->Unit(benchmark::kMillisecond);

}  // namespace
