// What a user waits for in the notes waterfall: placing 10,000 notes (30 %
// without media) at 1100x760 after a refresh, placing a further page of 20,
// and painting frames while scrolling through all of them; and the memory a
// full scroll adds with every cover fetched and decoded.
#include "api/origin.h"
#include "backend/test_server.h"
#include "chat_world.h"
#include "feed/fall_layout.h"
#include "feed/feed_helpers.h"
#include "ui/feed/note_fall.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QBuffer>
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

// The resident memory a full scroll through 10,000 notes adds, 70 % of them
// with a cover fetched from a loopback server and decoded at the size shown
// (each cover its own address, so nothing is shared between cards). Covers
// stay within the view's picture budget; the figure is the growth from the
// list loaded on screen to the end of the scroll.
void BM_NoteFallScrollRss10k(benchmark::State& state) {
    QImage picture(720, 960, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient g(0, 0, 720, 960);
        g.setColorAt(0, QColor(40, 120, 200));
        g.setColorAt(1, QColor(220, 150, 60));
        p.fillRect(picture.rect(), g);
    }
    QByteArray jpeg;
    {
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        picture.save(&out, "JPEG", 85);
    }
    fenk::backend::TestServer server;
    server.on("GET", "/media/cover/{n}", [jpeg](const fenk::backend::HttpRequest&) {
        return fenk::backend::HttpReply::text(jpeg, 200, "image/jpeg");
    });
    fenk::api::Origin::set(server.origin());
    const QString origin = server.origin().toString();
    const int total = 10'000;
    auto loader = [total, origin](std::optional<QString>) -> QCoro::Task<fenk::ui::moments::PostPage> {
        std::mt19937 rng(11);
        fenk::ui::moments::PostPage page;
        for (int i = 0; i < total; ++i) {
            fenk::moments::MomentPost p;
            p.id = QString("p%1").arg(i);
            p.author = "u1";
            p.text = QString("note %1 with a few words to wrap").arg(i);
            if (rng() % 10 >= 3) {
                fenk::moments::MomentMedia m;
                m.url = origin + QString("/media/cover/%1.jpg").arg(i);
                m.w = 720;
                m.h = 960;
                p.media << m;
            }
            page.posts << p;
        }
        co_return page;
    };
    fenk::ui::moments::PostList list(loader);
    fenk::ui::feed::NoteFall fall(&list, "empty");
    fall.resize(1100, 760);
    while (list.posts().size() < total) QCoreApplication::processEvents();
    QImage frame(1100, 760, QImage::Format_ARGB32_Premultiplied);
    const auto spin = [] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    };
    double before = 0, after = 0;
    qsizetype fetched = 0;
    for (auto _ : state) {
        auto* bar = fall.verticalScrollBar();
        bar->setValue(0);
        fall.viewport()->render(&frame);
        spin();
        // The stub server's own log of requests is not the app's memory.
        fetched = server.requestCount();
        server.clearRequests();
        before = fenk::bench_chat::residentMb();
        for (int y = 0; y <= bar->maximum(); y += 760) {
            bar->setValue(y);
            fall.viewport()->render(&frame);
            spin();
            fetched += server.requestCount();
            server.clearRequests();
        }
        after = fenk::bench_chat::residentMb();
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_growth_mb"] = after - before;
    state.counters["covers_fetched"] = double(fetched);
    fenk::api::Origin::reset();
}
BENCHMARK(BM_NoteFallScrollRss10k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
