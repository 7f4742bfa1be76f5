// Pictures put into a note, as the user waits for them: preparing one
// 4000 x 3000 photo (decode at the target scale, encode the 2560 px JPEG;
// target <= 1.5 s) and twenty pasted photos going through the upload queue
// with the IM core's upload answering at once, where at most three are
// prepared at a time: the counter gives the resident memory the run added
// at its peak (it must stay near three photos' worth, not twenty).
#include "notes/media/image_jobs.h"
#include "notes/media/note_picture.h"
#include "notes/media/note_upload.h"

#include "goal.h"
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

using namespace fenk::notes::media;

QByteArray photo(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(1, QColor(220, 170, 60));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 400; ++i)
        p.fillRect((i * 7919) % w, (i * 104729) % h, 60, 40, QColor((i * 37) % 255, (i * 91) % 255, (i * 13) % 255));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

qint64 noteMediaRssKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4 : 0;
}

void BM_PrepareLargePhoto(benchmark::State& state) {
    const QByteArray bytes = photo(4000, 3000);
    for (auto _ : state) {
        const PreparedPicture out = prepareNoteImage(bytes);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.counters["input_mb"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_PrepareLargePhoto)->Unit(benchmark::kMillisecond)->MinTime(2.0);
FENK_GOAL_AT_MOST("BM_PrepareLargePhoto", "time", 1500, "note photo 4000x3000 prepared");

void BM_TwentyPastedPhotos(benchmark::State& state) {
    const QByteArray bytes = photo(4000, 3000);
    std::vector<PictureBytes> pictures(20, PictureBytes{bytes, QStringLiteral("image/jpeg")});
    NoteUploadEnv env;
    env.uploadFile = [](std::string, std::string, std::string name, std::string) -> QCoro::Task<std::string> {
        co_return "{\"url\":\"https://elsewhere.invalid/" + name + "\"}";
    };
    qint64 peakAdded = 0;
    for (auto _ : state) {
        int ended = 0;
        NoteImageJobs jobs([] { return qint64(1); }, [](qint64, const QString&, const NoteImageJob&) {},
                           [env](NoteImageJob job, std::function<void(double)> progress) {
                               return uploadNoteImageJob(env, std::move(job), std::move(progress));
                           });
        QObject::connect(&jobs, &NoteImageJobs::changed, [&] {
            ended = 0;
            for (const auto& j : jobs.jobs()) ended += j.failed ? 1 : 0;
        });
        const qint64 base = noteMediaRssKb();
        jobs.addBytes(pictures, 0);
        // Every job fails at the end (the URL is not the back end's): the
        // whole preparation and temporary file path has run for each.
        while (ended < 20) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            peakAdded = std::max(peakAdded, noteMediaRssKb() - base);
        }
    }
    state.counters["peak_added_mb"] = double(peakAdded) / 1024;
    state.counters["photo_mb"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_TwentyPastedPhotos)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
