// Whole-process start-up measure: starts the runner offscreen several times and
// prints, per run and as a median, the time to the root view's first frame and
// the resident memory at that point (as the runner's probe reports them).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString runner = QDir(QCoreApplication::applicationDirPath()).filePath("Fenk");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> wall, probe;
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
        p.start(runner, {});
        if (!p.waitForFinished(30000)) {
            std::fprintf(stderr, "runner did not finish\n");
            return 1;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        static const QRegularExpression re("first-frame ms=([0-9.]+) rss_kb=([0-9]+)");
        const auto m = re.match(out);
        if (!m.hasMatch()) {
            std::fprintf(stderr, "no probe line in: %s\n", qPrintable(out));
            return 1;
        }
        wall.push_back(ms);
        probe.push_back(m.captured(1).toDouble());
        rss.push_back(m.captured(2).toLong());
        std::printf("run %d: first frame %.1f ms after process start (%.1f ms wall incl. exit), rss %ld KiB\n",
                    i + 1, probe.back(), ms, rss.back());
    }
    std::sort(probe.begin(), probe.end());
    std::sort(rss.begin(), rss.end());
    std::printf("startup median: first frame %.1f ms, rss %ld KiB\n", probe[probe.size() / 2],
                rss[rss.size() / 2]);
    return 0;
}
