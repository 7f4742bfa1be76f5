// Message rows of the chat: laying out 1,000 mixed rows at one width (again,
// as every rebuild of the list does, and with no text measured before),
// laying them out again after the width changed, and painting a full viewport
// of mixed rows from their cached layouts.
#include "imsdk/im_types.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/text_measure.h"

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

namespace {

using fenk::Json;
using fenk::imsdk::ImMessage;
using fenk::ui::chat::RowLayout;
using fenk::ui::chat::RowState;

constexpr int kRows = 1000;
constexpr qint64 kRowsT0 = 1765700000000;

ImMessage mixedMessage(int i) {
    const std::string from = i % 3 ? "bob" : "alice";
    Json m{{"clientMsgID", "b" + std::to_string(i)}, {"sendID", from}, {"senderNickname", "Bob"},
           {"status", 2}, {"seq", i + 1}, {"sendTime", kRowsT0 + i * 40'000LL}};
    switch (i % 10) {
    case 0:
        m["contentType"] = 102;
        m["pictureElem"] = {{"sourcePicture", {{"width", 800}, {"height", 600}}}};
        break;
    case 1:
        m["contentType"] = 105;
        m["fileElem"] = {{"fileName", "report-" + std::to_string(i) + ".pdf"}, {"fileSize", 120000 + i}};
        break;
    case 2:
        m["contentType"] = 103;
        m["soundElem"] = {{"duration", i % 40}};
        break;
    case 3:
        m["contentType"] = 1501;
        m["notificationElem"] = {{"detail", "{}"}};
        break;
    case 4:
        m["contentType"] = 109;
        m["locationElem"] = {{"description", R"({"name":"Trailhead","addr":"Ridge Road 14"})"},
                             {"latitude", 46.5}, {"longitude", 8.1}};
        break;
    case 5:
        m["contentType"] = 101;
        m["textElem"] = {{"content", "see https://example.com/trail/" + std::to_string(i) +
                                         " before we go, it has the map and the weather 🙂"}};
        break;
    default:
        m["contentType"] = 101;
        m["textElem"] = {{"content", std::string(size_t(20 + (i * 37) % 260), 'a') + " words " +
                                         std::to_string(i) + " and some more text to wrap"}};
        for (size_t k = 7; k < m["textElem"]["content"].get<std::string>().size(); k += 9)
            m["textElem"]["content"].get_ref<std::string&>()[k] = ' ';
    }
    return ImMessage(m);
}

struct RowsWorld {
    std::vector<ImMessage> messages;
    std::vector<RowState> states;
    fenk::ui::chat::rows::BubbleRowPainter painter;
    RowsWorld() {
        for (int i = 0; i < kRows; ++i) {
            messages.push_back(mixedMessage(i));
            RowState s;
            s.me = "alice";
            s.mine = messages.back().sendID() == "alice";
            s.first = i % 3 == 0;
            s.last = i % 3 == 2;
            s.bubbleMax = 448;
            states.push_back(s);
        }
    }
    std::vector<std::unique_ptr<RowLayout>> layoutAll(int width) {
        std::vector<std::unique_ptr<RowLayout>> out;
        out.reserve(messages.size());
        for (size_t i = 0; i < messages.size(); ++i) out.push_back(painter.layout(messages[i], states[i], width));
        return out;
    }
};

RowsWorld& rowsWorld() {
    static RowsWorld* w = new RowsWorld;
    return *w;
}

void BM_RowsLayout1000(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    for (auto _ : state) benchmark::DoNotOptimize(w.layoutAll(740));
}
BENCHMARK(BM_RowsLayout1000)->Unit(benchmark::kMillisecond);

// The same with no text measured before (a history opened for the first time).
void BM_RowsLayout1000Unmeasured(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    for (auto _ : state) {
        state.PauseTiming();
        fenk::ui::chat::rows::clearRowTextMeasures();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.layoutAll(740));
    }
}
BENCHMARK(BM_RowsLayout1000Unmeasured)->Unit(benchmark::kMillisecond);

void BM_RowsRelayoutAfterWidthChange(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    auto wide = w.layoutAll(740);
    for (auto _ : state) {
        wide.clear();  // the list drops every layout when the width changes
        wide = w.layoutAll(state.iterations() % 2 ? 520 : 740);
    }
}
BENCHMARK(BM_RowsRelayoutAfterWidthChange)->Unit(benchmark::kMillisecond);

void BM_RowsPaintViewport(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    const auto layouts = w.layoutAll(740);
    QImage frame(740, 760, QImage::Format_ARGB32_Premultiplied);
    // The rows of one viewport in the middle of the history.
    size_t first = 400, last = first;
    for (int y = 0; last < layouts.size() && y < frame.height(); ++last) y += layouts[last]->height();
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        int y = 0;
        for (size_t i = first; i < last; ++i) {
            const int h = layouts[i]->height();
            layouts[i]->paint(p, QRect(0, y, 740, h), w.states[i]);
            y += h;
        }
    }
    state.counters["rows"] = double(last - first);
}
BENCHMARK(BM_RowsPaintViewport)->Unit(benchmark::kMillisecond);

}  // namespace
