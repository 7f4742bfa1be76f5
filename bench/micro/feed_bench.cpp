// Feed media figures: a story filter on a 1080x1920 frame as it is shown
// (scaled to 506x900, then filtered; goal 4 ms), and one impression check of
// the discover waterfall with a screen of cards (goal 0.3 ms), both while
// nothing changes and while the cards scroll by one each time.
#include "feed/feed_events.h"
#include "feed/imp_tracker.h"
#include "feed/story_filters.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QPainter>

namespace {

void feedBenchApp() {
    static int argc = 1;
    static char name[] = "fenk_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

QImage feedBenchFrame() {
    QImage frame(1080, 1920, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient g(0, 0, 1080, 1920);
    g.setColorAt(0, QColor(200, 80, 40));
    g.setColorAt(1, QColor(30, 120, 220));
    p.fillRect(frame.rect(), g);
    return frame;
}

void BM_StoryFilterShown(benchmark::State& state) {
    const QImage frame = feedBenchFrame();
    const QString name = fenk::filters::filterNames()[state.range(0)];
    for (auto _ : state) {
        QImage shown = fenk::filters::filteredForShow(frame, QSize(506, 900), name);
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.SetLabel(name.isEmpty() ? "none" : name.toStdString());
}
BENCHMARK(BM_StoryFilterShown)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_StoryFilterShown", "time", 4, "story filter on a shown 1080x1920 frame");

void BM_StoryFilterOnly(benchmark::State& state) {
    const QImage shown = feedBenchFrame().scaled(506, 900);
    const auto filter = fenk::filters::storyColorFilter("vivid");
    for (auto _ : state) {
        QImage copy = shown;
        filter->apply(copy);
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_StoryFilterOnly)->Unit(benchmark::kMillisecond);

void BM_ImpTrackerCheck(benchmark::State& state) {
    feedBenchApp();
    fenk::feed::FeedEvents events{fenk::feed::FeedEvents::Env{}};
    events.personalized = false;  // the queue stays empty: only "nope" would be kept
    fenk::feed::ImpTracker tracker(events);
    const bool scrolling = state.range(0) == 1;
    int first = 0;
    tracker.visible = [&] {
        fenk::feed::ImpTracker::Visible cards;
        for (int i = first; i < first + 12; ++i) cards.append({QStringLiteral("note-%1").arg(i), i});
        return cards;
    };
    tracker.check();
    for (auto _ : state) {
        if (scrolling) ++first;
        tracker.check();
    }
    state.SetLabel(scrolling ? "scrolling" : "still");
}
BENCHMARK(BM_ImpTrackerCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
FENK_GOAL_AT_MOST("BM_ImpTrackerCheck", "time", 0.3, "impression check of a screen of cards");

}  // namespace
