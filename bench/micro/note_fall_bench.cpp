// What a user waits for in the notes waterfall: placing 10,000 notes (30 %
// without media) at 1100x760 after a refresh, placing a further page of 20,
// and painting frames while scrolling through all of them.
#include "feed/fall_layout.h"
#include "feed/feed_helpers.h"
#include "ui/feed/note_fall.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <chrono>
#include <random>

namespace {

using fenk::feed::FallCard;
using fenk::feed::FallLayout;

QList<FallCard> noteCards(int n) {
    std::mt19937 rng(11);
    QList<FallCard> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        FallCard c;
        if (rng() % 10 >= 3) c.ratio = fenk::feed::coverRatio(200 + rng() % 1000, 200 + rng() % 1000);
        c.hasText = rng() % 3 != 0;
        out << c;
    }
    return out;
}

void BM_NoteFallPlace10k(benchmark::State& state) {
    const QList<FallCard> cards = noteCards(10'000);
    for (auto _ : state) {
        FallLayout layout;
        layout.setWidth(1100);
        layout.reset(cards);
        benchmark::DoNotOptimize(layout.contentHeight());
    }
}
BENCHMARK(BM_NoteFallPlace10k)->Unit(benchmark::kMillisecond);

void BM_NoteFallAppend20(benchmark::State& state) {
    const QList<FallCard> cards = noteCards(10'020);
    const QList<FallCard> placed = cards.mid(0, 10'000);
    const QList<FallCard> page = cards.mid(10'000);
    for (auto _ : state) {
        // The 10,000 placed afresh for each round, outside the clock, so the
        // layout owns its lists as the view's does (a copy would share them
        // and the append would pay for copying all of it): only placing the
        // new page is what a user waits for.
        FallLayout layout;
        layout.setWidth(1100);
        layout.reset(placed);
        const auto start = std::chrono::steady_clock::now();
        layout.append(page);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(layout.count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
// Each round places 10,000 first (untimed), so the rounds are counted.
BENCHMARK(BM_NoteFallAppend20)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// One scroll step: the cards in view found and painted (text-only cards, so
// the paint cost is the view's own, not picture decoding).
void BM_NoteFallScrollFrame(benchmark::State& state) {
    const int total = 10'000;
    auto loader = [total](std::optional<QString>) -> QCoro::Task<fenk::ui::moments::PostPage> {
        fenk::ui::moments::PostPage page;
        for (int i = 0; i < total; ++i) {
            fenk::moments::MomentPost p;
            p.id = QString("p%1").arg(i);
            p.author = "u1";
            p.text = QString("note %1 with a few words to wrap").arg(i);
            page.posts << p;
        }
        co_return page;
    };
    fenk::ui::moments::PostList list(loader);
    fenk::ui::feed::NoteFall fall(&list, "empty");
    fall.resize(1100, 760);
    while (list.posts().size() < total) QCoreApplication::processEvents();
    QImage frame(1100, 760, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        auto* bar = fall.verticalScrollBar();
        bar->setValue((step += 97) % std::max(1, bar->maximum()));
        fall.viewport()->render(&frame);
    }
}
BENCHMARK(BM_NoteFallScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
