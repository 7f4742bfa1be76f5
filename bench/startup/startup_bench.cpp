// Whole-process start-up measure: starts the runner offscreen several times and
// prints, per run and as a median, the time to the root view's first frame and
// the resident memory at that point (as the runner's probe reports them).
// When bare_window sits beside it, it measures that bare Qt window the same
// way, its starts alternating with the runner's, and prints the runner's
// median as a multiple of it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

struct Run {
    double firstFrameMs = 0;
    long rssKb = 0;
};

// One start of program: its probe's first frame and memory; none when it failed.
std::optional<Run> runOnce(const QString& program, const char* label, int index) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("FENK_STARTUP_PROBE", "1");
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("FENK_PROFILE_DIR", QDir::temp().filePath("fenk-startup-bench"));
    // The programs count from this reading rather than from the kernel's start
    // record, which is kept in whole clock ticks (10 ms).
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    env.insert("FENK_STARTUP_LAUNCH_NS", QString::number(qint64(boot.tv_sec) * 1000000000 + boot.tv_nsec));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForFinished(30000)) {
        std::fprintf(stderr, "%s did not finish\n", label);
        return std::nullopt;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re("first-frame ms=([0-9.]+) rss_kb=([0-9]+)");
    const auto m = re.match(out);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "no probe line from %s in: %s\n", label, qPrintable(out));
        return std::nullopt;
    }
    const Run run{m.captured(1).toDouble(), m.captured(2).toLong()};
    std::printf("%s run %d: first frame %.1f ms after process start (%.1f ms wall incl. exit), rss %ld KiB\n",
                label, index + 1, run.firstFrameMs, ms, run.rssKb);
    return run;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The bare window's starts alternate with the runner's, so a host that
    // slows down or speeds up during the measure weighs on both alike.
    const bool withBare = QFileInfo::exists(here.filePath("bare_window"));
    std::vector<double> frames, bareFrames, ratios;
    std::vector<long> rss, bareRss;
    for (int i = 0; i < runs; ++i) {
        const auto runner = runOnce(here.filePath("Fenk"), "runner", i);
        if (!runner) return 1;
        frames.push_back(runner->firstFrameMs);
        rss.push_back(runner->rssKb);
        if (!withBare) continue;
        const auto bare = runOnce(here.filePath("bare_window"), "bare Qt window", i);
        if (!bare) return 1;
        bareFrames.push_back(bare->firstFrameMs);
        bareRss.push_back(bare->rssKb);
        if (bare->firstFrameMs > 0) ratios.push_back(runner->firstFrameMs / bare->firstFrameMs);
    }
    std::printf("startup median: first frame %.1f ms, rss %ld KiB\n", median(frames), median(rss));
    if (!withBare) return 0;
    const double bareMedian = median(bareFrames);
    std::printf("bare Qt window median: first frame %.1f ms, rss %ld KiB\n", bareMedian, median(bareRss));
    if (bareMedian > 0)
        std::printf("runner / bare window: %.2fx first frame\n", median(frames) / bareMedian);
    if (!ratios.empty())
        std::printf("runner / bare window, median of the pairs: %.2fx first frame\n", median(ratios));
    return 0;
}
