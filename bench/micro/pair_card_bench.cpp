// What the user waits for after tapping save, post or send on a pair card:
// the card drawn at 1080 x 1920 (calendar style: the most cells) and encoded
// as PNG. Also the relation ring card of a year with six pairs.
#include "im/pair_history/pair_history.h"
#include "ui/us/cards/card_paint.h"

#include <benchmark/benchmark.h>
#include <QApplication>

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
            cards::paintPairCard(p, in, fenk::ui::us::charts::CardPalette::light(), base, nullptr);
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

}  // namespace
