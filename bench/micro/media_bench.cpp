// Media screens: the editor's export of a 3000 x 2000 picture with 200 marks
// at full size; a 6000 x 4000 picture decoded at the width the viewer shows
// it (its first frame); and a 1 GB file saved through the chunked copy with
// the resident memory growth while it runs (it must stay flat).
#include "media/cached_image.h"
#include "ui/media/editor/edit_marks.h"
#include "ui/media/media_save.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

using namespace fenk::ui::media_pages;

// The fixed seed gives the same 200 marks on every run, 40 for each of the five cases, so exports
// can be compared between runs.
QList<Mark> benchMarks(QSize size) {
    QRandomGenerator rng(7);
    QList<Mark> marks;
    for (int i = 0; i < 200; ++i) {
        const QPointF a(rng.bounded(size.width()), rng.bounded(size.height()));
        // b lies from 200 pixels before a to 199 past it on each axis, so a mark near the border
        // may reach outside the picture.
        const QPointF b = a + QPointF(rng.bounded(400) - 200, rng.bounded(400) - 200);
        switch (i % 5) {
        case 0: marks.append(ShapeMark{EditTool::rect, kEditorColours[0], 6, a, b}); break;
        case 1: marks.append(ShapeMark{EditTool::arrow, kEditorColours[3], 6, a, b}); break;
        case 2: {
            QList<QPointF> points;
            // Dividing by 29.0 spreads the 30 points over the whole way from a to b; the added 0,
            // 4 or 8 pixels turn the straight line into a ripple.
            for (int k = 0; k < 30; ++k) points.append(a + (b - a) * (k / 29.0) + QPointF(0, (k % 3) * 4));
            // Here i is 2, 7, 12 and so on: the even ones become mosaic strokes 44 wide and the
            // odd ones pen strokes 6 wide, 20 of each.
            marks.append(PathMark{i % 2 ? EditTool::pen : EditTool::mosaic, kEditorColours[1], i % 2 ? 6.0 : 44.0, points});
            break;
        }
        case 3: marks.append(ShapeMark{EditTool::ellipse, kEditorColours[2], 6, a, b}); break;
        default: marks.append(TextMark{a, "note " + QString::number(i), kEditorColours[4], 44}); break;
        }
    }
    return marks;
}

void BM_EditorExport3000x2000With200Marks(benchmark::State& state) {
    QImage picture(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&picture);
        QLinearGradient g(0, 0, 3000, 2000);
        g.setColorAt(0, QColor(30, 90, 160));
        g.setColorAt(1, QColor(220, 160, 60));
        p.fillRect(picture.rect(), g);
    }
    // The pixelated copy and the marks are made once before the loop, so the time covers only
    // exportPng.
    const QImage mosaic = pixelate(picture);
    const QList<Mark> marks = benchMarks(picture.size());
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray png = exportPng(picture, mosaic, marks);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_kb"] = double(bytes) / 1024;
}
BENCHMARK(BM_EditorExport3000x2000With200Marks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewerFirstFrame6000x4000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.jpg");
    {
        QImage big(6000, 4000, QImage::Format_RGB32);
        QPainter p(&big);
        QLinearGradient g(0, 0, 6000, 4000);
        g.setColorAt(0, QColor(200, 60, 60));
        g.setColorAt(1, QColor(40, 120, 200));
        p.fillRect(big.rect(), g);
        // The painter is still in scope here, so it has to be ended before the image is saved.
        p.end();
        big.save(path, "JPEG", 90);
    }
    // Kept for the decoded_w counter, which shows the width the decoder really returned. The 96 MB
    // source image is already freed when timing starts.
    QSize shown;
    for (auto _ : state) {
        // The viewer's first frame: the picture decoded at the frame's width (about 935 logical pixels at 2x).
        const QImage image = fenk::media::decodeFileAt(path, 1870);
        shown = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["decoded_w"] = shown.width();
}
BENCHMARK(BM_ViewerFirstFrame6000x4000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Linux only: from a line like "VmRSS: 123456 kB" it returns 123456. It returns 0 if the file
// cannot be opened or has no such line.
long residentKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void BM_SaveOneGigabyteFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString from = dir.filePath("video.mp4");
    {
        QFile f(from);
        f.open(QIODevice::WriteOnly);
        // 1 << 30 is 1 GiB; the cast keeps the shift in 64 bits.
        f.resize(qint64(1) << 30);  // sparse: the copy still reads and writes every byte
    }
    long peakGrowth = 0;
    for (auto _ : state) {
        const long before = residentKb();
        std::atomic<bool> running{true};
        // Starting from the level before the copy means the growth cannot come out negative.
        std::atomic<long> peak{before};
        // Samples memory about every 5 ms while the copy runs on the benchmark's own thread. Only
        // this thread writes peak, so the separate load and store lose no update.
        std::thread sampler([&] {
            while (running) {
                peak = std::max(peak.load(), residentKb());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const QString error = copyInChunks(from, dir.filePath("saved.mp4"));
        // The flag must be cleared before the join, or the sampler would never leave its loop;
        // after the join peak no longer changes.
        running = false;
        sampler.join();
        // A copy that reports an error marks the run as failed, and the loop ends after this pass.
        if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
        // Keeps the worst growth of the rounds, not the last one.
        peakGrowth = std::max(peakGrowth, peak.load() - before);
        // Each round then starts without a saved file, and the temporary directory holds at most
        // one copy beside the source.
        QFile::remove(dir.filePath("saved.mp4"));
    }
    state.counters["rss_growth_mb"] = double(peakGrowth) / 1024;
}
// The count is fixed at two because each round copies a full gigabyte; the library would otherwise
// choose the number itself.
BENCHMARK(BM_SaveOneGigabyteFile)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
