// Sending an edited picture story to a chat: from the tap until the
// flattened JPEG is on disk (a 4000 x 3000 picture shown 800 px wide, so
// painted at 2560 x 1920 with a filter and three overlays), and the longest
// time the window's thread went without a turn meanwhile ("ui_stall_ms").
#include "ui/stories/editor/editor_state.h"
#include "ui/stories/editor/story_flatten.h"

#include "goal.h"
#include "ui_stall.h"
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace fenk::ui::stories::editor;

QString bigPicture(const QTemporaryDir& dir) {
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    const QString path = dir.filePath("big.jpg");
    img.save(path, "jpg", 90);
    return path;
}

void BM_StoryFlatten4000x3000(benchmark::State& state) {
    QTemporaryDir dir;
    FlattenJob job;
    job.picture = bigPicture(dir);
    job.filter = "vivid";
    job.overlays = {newText("Summer!", "#FFCC00"), newEmoji("🔥"), newText("with friends", "#FFFFFF")};
    job.overlays[1].x = 0.2;
    job.overlays[2].y = 0.8;
    job.target = flattenTarget({4000, 3000}, {800, 600});
    fenk::bench::UiStallMeter meter;
    for (auto _ : state) {
        meter.start();
        bool done = false;
        QString out;
        auto run = [&]() -> QCoro::Task<> {
            out = co_await flattenToJpeg(job);
            done = true;
        };
        auto task = run();
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        meter.stop();
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
    state.counters["ui_stall_ms"] = meter.stallMs();
    state.counters["ui_busy_ms"] = meter.busyMs();
}
BENCHMARK(BM_StoryFlatten4000x3000)->Unit(benchmark::kMillisecond)->Iterations(5);
FENK_GOAL_AT_MOST("BM_StoryFlatten4000x3000", "ui_stall_ms", 4, "story flatten 4000x3000, UI stall");

}  // namespace
