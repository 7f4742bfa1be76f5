// Whole-process start-up measure: starts the runner offscreen several times and
// prints, per run and as a median, the time to the root view's first frame and
// the resident memory at that point (as the runner's probe reports them).
// When bare_window sits beside it, it measures that bare Qt window the same
// way and prints the runner's median as a multiple of it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Figure {
    double firstFrameMs = 0;
    long rssKb = 0;
};

// Median first frame and memory over runs of program; none when a run failed.
std::optional<Figure> measure(const QString& program, int runs, const char* label) {
    std::vector<double> probe;
    std::vector<long> rss;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("FENK_STARTUP_PROBE", "1");
        if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("FENK_PROFILE_DIR", QDir::temp().filePath("fenk-startup-bench"));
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
        probe.push_back(m.captured(1).toDouble());
        rss.push_back(m.captured(2).toLong());
        std::printf("%s run %d: first frame %.1f ms after process start (%.1f ms wall incl. exit), rss %ld KiB\n",
                    label, i + 1, probe.back(), ms, rss.back());
    }
    std::sort(probe.begin(), probe.end());
    std::sort(rss.begin(), rss.end());
    return Figure{probe[probe.size() / 2], rss[rss.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const auto app_ = measure(here.filePath("Fenk"), runs, "runner");
    if (!app_) return 1;
    std::printf("startup median: first frame %.1f ms, rss %ld KiB\n", app_->firstFrameMs, app_->rssKb);
    if (!QFileInfo::exists(here.filePath("bare_window"))) return 0;
    const auto bare = measure(here.filePath("bare_window"), runs, "bare Qt window");
    if (!bare) return 1;
    std::printf("bare Qt window median: first frame %.1f ms, rss %ld KiB\n", bare->firstFrameMs, bare->rssKb);
    if (bare->firstFrameMs > 0)
        std::printf("runner / bare window: %.2fx first frame\n", app_->firstFrameMs / bare->firstFrameMs);
    return 0;
}
