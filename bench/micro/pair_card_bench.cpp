// What the user waits for after tapping save, post or send on a pair card:
// the card drawn at 1080 x 1920 (calendar style: the most cells) and encoded
// as PNG. Also the relation ring card of a year with six pairs. And the
// export as the card page runs it, from its preview: the longest the UI
// thread went without a turn meanwhile (ui_stall_ms).
#include "im/pair_history/pair_history.h"
#include "ui/us/cards/card_paint.h"
#include "ui/us/cards/pair_card_page.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include "goal.h"

#include "ui_stall.h"

namespace {

using fenk::Json;
namespace cards = fenk::ui::us::cards;

fenk::api::PairRecord pairCardBenchRecord() {
    Json milestones = Json::array();
    for (const char* d : {"2024-02-14", "2024-05-23", "2024-09-01", "2025-02-14", "2025-04-08"})
        milestones.push_back({{"type", "anniv"}, {"date", d}, {"n", 1}});
    return fenk::api::PairRecord::fromJson({{"id", "r1"},
                                            {"peer", "bob"},
                                            {"kind", "couple"},
                                            {"since", "2024-02-14"},
                                            {"days", 420},
                                            {"canShowPeer", true},
                                            {"milestones", milestones},
                                            {"stats", {{"messages", 12345}, {"photos", 678}}}});
}

void BM_PairCardExport1080x1920(benchmark::State& state) {
    cards::PairCardInput in;
    in.record = pairCardBenchRecord();
    in.options.style = fenk::pair_history::PairCardStyle(state.range(0));
    in.options.showPeer = true;
    in.me = {{}, "alice", "Alice"};
    in.peer = {{}, "bob", "Bob"};
    in.now = QDateTime(QDate(2025, 4, 8), QTime(12, 0));
    const QFont base = QApplication::font();
    qint64 bytes = 0;
    for (auto _ : state) {
        QImage image = cards::renderCardImage(false, [&](QPainter& p) {
            cards::paintPairCard(p, in, fenk::ui::us::charts::CardPalette::light(), base, {});
        });
        const auto png = cards::encodePng(std::move(image));
        bytes += png ? png->size() : 0;
    }
    benchmark::DoNotOptimize(bytes);
}
// 0 line, 1 calendar, 2 ring
BENCHMARK(BM_PairCardExport1080x1920)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RingCardExport1080x1920(benchmark::State& state) {
    fenk::pair_history::RingYear year{2025, {}, 300};
    for (int i = 0; i < 6; ++i) year.entries << fenk::pair_history::RingEntry{"bestie", 50 + i, i / 7.0, 1.0};
    const QFont base = QApplication::font();
    qint64 bytes = 0;
    for (auto _ : state) {
        QImage image = cards::renderCardImage(false, [&](QPainter& p) {
            cards::paintRingCard(p, year, false, fenk::ui::us::charts::CardPalette::dark(), base);
        });
        const auto png = cards::encodePng(std::move(image));
        bytes += png ? png->size() : 0;
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_RingCardExport1080x1920)->Unit(benchmark::kMillisecond);

void BM_PairCardExportFromPreview(benchmark::State& state) {
    cards::PairCardInput in;
    in.record = pairCardBenchRecord();
    in.options.style = fenk::pair_history::PairCardStyle::calendar;
    in.options.showPeer = true;
    in.me = {{}, "alice", "Alice"};
    in.peer = {{}, "bob", "Bob"};
    in.now = QDateTime(QDate(2025, 4, 8), QTime(12, 0));
    const QFont base = QApplication::font();
    cards::CardPreview preview;
    preview.resize(300, 520);
    preview.show();
    preview.setCard(
        false,
        [in, base](QPainter& p, const cards::FacePainter& faces) {
            cards::paintPairCard(p, in, fenk::ui::us::charts::CardPalette::light(), base, faces);
        },
        {in.me, in.peer});
    // The user taps export on a preview already on screen: the window's first
    // show and paint (its backing store made, the card drawn at the size
    // shown) are over before the tap.
    QElapsedTimer settling;
    settling.start();
    while (!preview.drawn() && settling.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!preview.drawn()) return state.SkipWithError("the preview was never drawn");
    fenk::bench::UiStallMeter meter;
    qint64 bytes = 0;
    for (auto _ : state) {
        QEventLoop loop;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto rendering = preview.render();
            const auto png = co_await std::move(rendering);
            bytes += png ? png->size() : 0;
            done = true;
            loop.quit();
        };
        meter.start();
        QCoro::Task<> running = run();
        if (!done) loop.exec();
        meter.stop();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["ui_stall_ms"] = meter.stallMs();
    state.counters["ui_busy_ms"] = meter.busyMs();
}
BENCHMARK(BM_PairCardExportFromPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
FENK_GOAL_AT_MOST("BM_PairCardExportFromPreview", "ui_stall_ms", 4, "pair card export 1080x1920, UI stall");

}  // namespace
