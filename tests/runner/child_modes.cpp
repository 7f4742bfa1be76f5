// What a child process does, by FENK_RUNNER_CHILD. Outside a child run the
// test skips itself.
#include "runner/clipboard.h"
#include "runner/crash_log.h"
#include "runner/font_warm_up.h"
#include "runner/single_instance.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFont>
#include <QFontInfo>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QTextLayout>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fenk::runner {
namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// A store to an unmapped page: a real fault, but not a null pointer, which the
// undefined-behaviour sanitizer would stop before the processor does.
[[noreturn]] void crashWithBadWrite() {
    // Read through a volatile so the optimiser cannot see the constant address
    // and warn that it lies outside any object.
    volatile std::uintptr_t address = 16;
    auto* nowhere = reinterpret_cast<volatile int*>(address);
    *nowhere = 1;
    std::abort();
}

void runInstance() {
    SingleInstance instance;
    if (!instance.Claim()) {
        say("second");
        std::_Exit(0);
    }
    if (qEnvironmentVariableIsSet("FENK_INSTANCE_HELPER")) {
        // A program the instance starts that outlives it (an opened link's viewer).
        qint64 pid = 0;
        if (QProcess::startDetached("sleep", {"60"}, {}, &pid)) std::printf("helper %lld\n", pid);
    }
    QEventLoop loop;
    instance.Listen(0, [&] {
        say("activated");
        loop.quit();
    });
    say("first-listening");
    QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
    loop.exec();
    std::_Exit(0);
}

void runClipboardRead() {
    const std::string png = Clipboard::ReadPng();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(png), QCryptographicHash::Sha256)
            .toHex();
    std::printf("png %zu %s\n", png.size(), hash.constData());
    for (const std::string& path : Clipboard::ReadFiles()) std::printf("file %s\n", path.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

// The fonts brought up as main does, in a process whose font configuration
// the parent chose; then the family plain and bold text is drawn with.
void runBundledFonts() {
    {
        FontWarmUp fonts;
        fonts.applicationReady({"Noto Sans", "Noto Sans CJK SC"});
    }
    QFont font;
    font.setFamilies({"Noto Sans", "Noto Sans CJK SC"});
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    const QFontInfo plain(font), strong(bold);
    std::printf("\ndrawn with %s, bold with %s%s\n", qPrintable(plain.family()), qPrintable(strong.family()),
                strong.bold() ? " (bold)" : "");
    std::fflush(stdout);
    std::_Exit(0);
}

// The fonts brought up as main does, the families to fall back on worked out
// ahead on the warm-up thread or, with FENK_FALLBACKS_BY_FIRST_TEXT, by the
// first text as with one processor; then, after a line that marks where the
// main thread's own text starts, the family each run of a text is drawn with:
// Latin, and a sign none of the named families has (one from fontconfig's
// list draws it).
void runFallbackFonts() {
    const QStringList families{"Noto Sans", "Noto Sans CJK SC", "Noto Color Emoji"};
    {
        FontWarmUp fonts;
        if (qEnvironmentVariableIsSet("FENK_FALLBACKS_BY_FIRST_TEXT")) fonts.wait();
        fonts.applicationReady(families);
    }
    say("-- main thread text");
    QFont font(families);
    font.setPixelSize(15);
    QTextLayout layout(QStringLiteral("Sign in \u2230"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        std::printf("run of %lld glyphs drawn with %s\n", static_cast<long long>(run.glyphIndexes().size()),
                    qPrintable(run.rawFont().familyName()));
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

TEST(RunnerChild, Run) {
    const QByteArray mode = qgetenv("FENK_RUNNER_CHILD");
    if (mode.isEmpty()) GTEST_SKIP() << "only runs as a child process";
    if (mode == "instance") runInstance();
    if (mode == "clipboard-read") runClipboardRead();
    if (mode == "bundled-fonts") runBundledFonts();
    if (mode == "fallback-fonts") runFallbackFonts();

    CrashLog::Init(false);
    std::fprintf(stderr, "child %s\n", mode.constData());
    std::fflush(stderr);
    if (mode == "start-clean") {
        CrashLog::MarkCleanExit();
        std::_Exit(0);
    }
    if (mode == "start-unclean") std::_Exit(0);
    if (mode == "crash-segv") crashWithBadWrite();
    if (mode == "crash-abort") std::abort();
    FAIL() << "unknown child mode " << mode.constData();
}

}  // namespace fenk::runner
