#include "runner/font_warm_up.h"

#include "child_process.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>

namespace fenk::runner {
namespace {

const QStringList kInterfaceFamilies{"Noto Sans", "Noto Sans CJK SC"};

// main may leave (a failed start) before the application exists, or ask for
// the font list after it already waited: the thread ends in every order, and
// once the application said it was ready the toolkit's list is there.
TEST(FontWarmUp, EndsInEveryOrderMainMayCallIt) {
    { FontWarmUp neverReady; }
    {
        FontWarmUp readyTooLate;
        readyTooLate.wait();
        readyTooLate.applicationReady(kInterfaceFamilies);
        readyTooLate.wait();
    }
    FontWarmUp fonts;
    fonts.applicationReady(kInterfaceFamilies);
    fonts.wait();
    fonts.wait();
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

// The interface's first family ships beside the program and is the one text is
// drawn with, in either order main may call (the suite may run on one
// processor or several: both paths add it).
TEST(FontWarmUp, TheBundledInterfaceFamilyIsTheOneDrawnWith) {
    {
        FontWarmUp readyTooLate;
        readyTooLate.wait();
        readyTooLate.applicationReady(kInterfaceFamilies);
    }
    QFont font;
    font.setFamilies({"Noto Sans", "Noto Sans CJK SC"});
    EXPECT_EQ(QFontInfo(font).family(), "Noto Sans");
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    EXPECT_EQ(QFontInfo(bold).family(), "Noto Sans");
    EXPECT_TRUE(QFontInfo(bold).bold());
}

// The bundled folder is read from fontconfig's cache of it where one can be
// written (the first start writes it, the next reads it and opens no font
// file) and from its files at every start where none can: either way text is
// drawn with the bundled family. Each start is a process of its own with a
// font configuration that names only its cache folder (FC_DEBUG=128 traces
// each file fontconfig opens to read).
TEST(FontWarmUp, TheBundledFamilyIsFoundFromTheFontCacheAndWithoutOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        QString cacheFolder;
        bool nextStartOpensTheFiles;
    };
    const Case cases[] = {
        {"a cache folder that can be written", dir.filePath("font-cache"), false},
        {"no cache folder can be made", "/proc/fenk-no-font-cache", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString config = dir.filePath(QString("fonts-%1.conf").arg(++n));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + c.cacheFolder.toUtf8() +
                   "</cachedir></fontconfig>\n");
        file.close();
        QProcessEnvironment env = test::childEnvironment("bundled-fonts", dir.path());
        env.insert("FONTCONFIG_FILE", config);
        env.remove("FONTCONFIG_PATH");
        env.insert("FC_DEBUG", "128");
        const auto first = test::runChild(env);
        const auto next = test::runChild(env);
        for (const auto* start : {&first, &next}) {
            ASSERT_TRUE(start->finished);
            EXPECT_TRUE(start->out.contains("drawn with Noto Sans, bold with Noto Sans (bold)\n"))
                << start->out.right(2000).constData();
        }
        EXPECT_TRUE(first.out.contains("NotoSans-Regular.ttf")) << first.out.right(2000).constData();
        EXPECT_EQ(next.out.contains("NotoSans-Regular.ttf"), c.nextStartOpensTheFiles)
            << next.out.right(2000).constData();
    }
}

// With more than one processor the warm-up thread works out the families the
// toolkit falls back on for the interface's text, so the main thread's first
// text sorts none (fontconfig's trace, FC_DEBUG=1, prints "Sort" for each
// sort); each run of that text is drawn with the family it is drawn with when
// the first text works them out itself. Each start is a process of its own:
// the toolkit keeps the families for the process's life.
TEST(FontWarmUp, TheMainThreadDrawsWithTheFallbackFamiliesWorkedOutAhead) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = test::childEnvironment("fallback-fonts", dir.path());
    env.insert("FC_DEBUG", "1");
    const auto ahead = test::runChild(env);
    env.insert("FENK_FALLBACKS_BY_FIRST_TEXT", "1");
    const auto byFirstText = test::runChild(env);
    ASSERT_TRUE(ahead.finished && byFirstText.finished);
    const auto mainThreadPart = [](const QByteArray& out) {
        const qsizetype mark = out.indexOf("-- main thread text\n");
        return mark < 0 ? QByteArray() : out.mid(mark);
    };
    const auto runs = [](const QByteArray& part) {
        QByteArrayList lines;
        for (const QByteArray& line : part.split('\n'))
            if (line.startsWith("run of ")) lines << line;
        std::sort(lines.begin(), lines.end());  // the layout lists its runs in no set order
        return lines;
    };
    const QByteArray aheadPart = mainThreadPart(ahead.out), byFirstTextPart = mainThreadPart(byFirstText.out);
    ASSERT_FALSE(runs(byFirstTextPart).isEmpty()) << byFirstText.out.right(2000).constData();
    EXPECT_EQ(runs(aheadPart), runs(byFirstTextPart));
    // The first text sorts the list itself when no thread did it first.
    EXPECT_GE(byFirstTextPart.count("Sort "), 1);
    if (CPU_COUNT(&allowed) > 1) {
        EXPECT_EQ(aheadPart.count("Sort "), 0) << aheadPart.constData();
    }
}

}  // namespace
}  // namespace fenk::runner
