// What a user in a large group call waits for at each change of the call
// (someone speaks, mutes, turns a camera on): the call screen's grid laid
// out again and painted, 1100 x 660 (the window less header and buttons),
// with 17 and 50 people, a third of them showing 640 x 360 video, the
// others their avatars, two speaking and some muted.
#include "ui/gcalls/gcall_grid_view.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>

namespace {

using fenk::ui::gcalls::GcallGridModel;
using fenk::ui::gcalls::GcallGridView;

GcallGridModel gcallBenchModel(int count, int turn) {
    GcallGridModel model;
    model.videoCall = true;
    for (int i = 0; i < count; ++i) {
        fenk::ui::gcalls::GcallTile t;
        t.uid = QStringLiteral("user%1").arg(i);
        t.name = QStringLiteral("Participant number %1").arg(i);
        t.me = i == 0;
        t.videoKey = t.me ? QStringLiteral("me/video") : t.uid + QStringLiteral("/video");
        t.camOn = i % 3 == 0;
        t.muted = i % 4 == 1;
        t.speaking = i == (turn % count) || i == ((turn + 5) % count);
        model.tiles.push_back(t);
    }
    return model;
}

void BM_GcallGridPaint(benchmark::State& state) {
    const int count = int(state.range(0));
    QHash<QString, QImage> frames;
    for (int i = 0; i < count; i += 3) {
        QImage frame(640, 360, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv((i * 37) % 360, 140, 200));
        frames.insert(i == 0 ? QStringLiteral("me/video") : QStringLiteral("user%1/video").arg(i), frame);
    }
    GcallGridView grid([&frames](const QString& key) { return frames.value(key); });
    grid.resize(1100, 660);
    grid.show();
    QApplication::processEvents();
    std::vector<double> ms;
    int turn = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        grid.setModel(gcallBenchModel(count, ++turn));
        grid.viewport()->repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["tiles_painted"] = double(std::count_if(grid.geometry().tiles.begin(), grid.geometry().tiles.end(),
                                                           [&](const QRect& r) { return r.top() < grid.viewport()->height(); }));
}
BENCHMARK(BM_GcallGridPaint)->Arg(17)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
