// The media viewer: save names, frame sizes, zoom steps and swipes, and
// saving a file where the user chose (copied, not held in memory).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include "engine/fake_clock.h"
#include "im/session/im_async.h"
#include "support/await.h"
#include "support/ui_helpers.h"
#include "ui/fake_video_player.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/media/media_area.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_save.h"
#include "ui/media/media_viewers.h"
#include "ui/media/viewer_route.h"
#include "ui/media/viewer_rules.h"

namespace fenk::ui::media_pages {
namespace {

TEST(ViewerRules, SaveNames) {
    // A fixed time makes the name repeatable. The expected text is formatted in local time here as
    // well, so the time zone of the machine does not matter.
    const qint64 now = 1765400000000;
    // Without a name of its own a file is offered under a readable one.
    const QString readable =
        "Zolva " + QDateTime::fromMSecsSinceEpoch(now).toString("yyyy-MM-dd hh.mm.ss");
    // The cases cover three outcomes. A usable last segment is kept, with its letter case but
    // without query and fragment. A segment without an extension gives the readable name plus
    // ".jpg" or ".mp4", by the video flag. One that is only an id gives the readable name but
    // keeps its own extension, as the ".png" case shows.
    const struct {
        const char* source;
        bool video;
        QString name;
    } cases[] = {
        {"https://cdn.example.com/a/b/photo.JPEG?sig=1&x=.png#frag", false, "photo.JPEG"},
        {"https://cdn.example.com/a/b/download", false, readable + ".jpg"},
        {"https://cdn.example.com/v/clip", true, readable + ".mp4"},
        {"/home/me/name.backup", false, readable + ".jpg"},  // six letters: no extension
        {"C:\\Users\\me\\media\\clip.mp4", true, "clip.mp4"},
        {"HTTPS://cdn.example.com/x.png", false, "x.png"},  // not a web address: the last segment still counts
        {"https://cdn.example.com/object/1797326067941000.jpg", false, readable + ".jpg"},  // an id, not a name
        {"https://cdn.example.com/f/3f2a9c0d1e4b5a69.png", false, readable + ".png"},
        {"https://cdn.example.com/f/holiday-2024.png", false, "holiday-2024.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(mediaSaveName(c.source, c.video, now), c.name) << c.source;
    // The dialog starts in the user's pictures folder (other files: downloads).
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt returns an empty path when it cannot determine a location, and the check for that folder
    // is then left out.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!pictures.isEmpty()) { EXPECT_EQ(defaultSavePath("a.jpg"), QDir(pictures).filePath("a.jpg")); }
    if (!downloads.isEmpty()) { EXPECT_EQ(defaultSavePath("report.pdf"), QDir(downloads).filePath("report.pdf")); }
    EXPECT_EQ(QFileInfo(defaultSavePath("../../etc/x.pdf")).fileName(), "x.pdf") << "no folder from a name";
    EXPECT_TRUE(isWebUrl("http://a"));
    // The test for a web address minds the letter case of the scheme, which is why the "HTTPS"
    // case above is treated as a plain path.
    EXPECT_FALSE(isWebUrl("HTTP://a"));
    EXPECT_FALSE(isWebUrl("ftp://a"));
}

// The save dialog, given a bare name (the vault's save does that),
// opens in the user's folder for that kind of file, or home while that folder
// does not exist yet, never in the process's working directory.
TEST(SaveDialog, ABareNameStartsInTheUsersFolderForIt) {
    // The expected folder is worked out by the same rule as the dialog's: downloads if that folder
    // exists, otherwise home.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    // If the working directory were this folder, a bare name resolved against it would give the
    // same path, and the test could not tell the two apart.
    ASSERT_NE(QDir(folder).absolutePath(), QDir::currentPath()) << "the test would prove nothing here";
    EXPECT_EQ(QFileInfo(saveDialogStart(QStringLiteral("report.pdf"))).absoluteFilePath(),
              QDir(folder).absoluteFilePath("report.pdf"));
    // A proposal inside a folder that does not exist starts at home.
    EXPECT_EQ(saveDialogStart(QStringLiteral("/no/such/folder/here/x.pdf")), QDir::home().filePath("x.pdf"));
    // A proposal in a folder that does exist is left unchanged.
    QTemporaryDir dir;
    EXPECT_EQ(saveDialogStart(dir.filePath("y.pdf")), dir.filePath("y.pdf"));
}

TEST(ViewerRules, FrameSizes) {
    const QSizeF window(1100, 760);
    // 85 % of the window is 935 x 646, and the height is the tighter limit. The width is 4/3 of
    // 598, which is 48 less than the box height. Taking 4/3 of the full 646 would give 861.33.
    const QSizeF big = mediaBoxSize(QSizeF(4000, 3000), window);
    EXPECT_NEAR(big.width(), 797.33, 0.01);
    EXPECT_NEAR(big.height(), 646, 0.01);
    EXPECT_EQ(mediaBoxSize(QSizeF(100, 50), window), QSizeF(420, 280)) << "never smaller, never enlarged";
    EXPECT_EQ(mediaBoxSize(std::nullopt, window), QSizeF(720, 540));
    EXPECT_EQ(mediaBoxSize(QSizeF(0, 50), window), QSizeF(720, 540)) << "an unusable size";
    // The minimum of 420 x 280 gives way here: 85 % of 300 x 200 is 255 x 170, and the limit set
    // by the window wins.
    EXPECT_EQ(mediaBoxSize(QSizeF(100, 50), QSizeF(300, 200)), QSizeF(255, 170)) << "85 % of a small window";
}

TEST(ViewerRules, ZoomStepsAndSwipes) {
    QTransform t;
    const QPointF centre(300, 200);
    // Each step multiplies the scale: 1.25 to the fourth power is 2.441, shown as "244%". Ten more
    // steps would reach about 22.7, so the limit has to cut in.
    for (int i = 0; i < 4; ++i) t = zoomStep(t, 1.25, centre);
    EXPECT_EQ(zoomLabel(t), "244%");
    EXPECT_EQ(t.map(centre), centre) << "the centre stays fixed";
    for (int i = 0; i < 10; ++i) t = zoomStep(t, 1.25, centre);
    EXPECT_DOUBLE_EQ(largestScale(t), kMaxZoom);
    QTransform once = zoomStep(QTransform(), 1.25, centre);
    once *= QTransform::fromTranslate(40, 10);  // panned
    // 1.25 times 0.8 is 1, and at that scale the pan of (40, 10) is dropped as well. A step below
    // 100 % also ends at the plain transform.
    EXPECT_TRUE(zoomStep(once, 0.8, centre).isIdentity()) << "back to 100 % with no pan";
    EXPECT_TRUE(zoomStep(QTransform(), 0.8, centre).isIdentity());
    // A move to the right goes back and one to the left goes forward. Exactly 60 pixels is still
    // no swipe, either way.
    EXPECT_EQ(swipeStep(61), -1);
    EXPECT_EQ(swipeStep(60), 0);
    EXPECT_EQ(swipeStep(-61), 1);
    EXPECT_EQ(swipeStep(-60), 0);
}

// The path is passed by value so that it lives in the coroutine's frame and does not depend on the
// caller's variable.
QCoro::Task<std::optional<QString>> chosenSavePath(std::optional<QString> path) {
    co_return path;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        nav = std::make_unique<Navigator>();
        test::showSized(nav.get(), 1100, 760);
    }
    void TearDown() override {
        // The chooser is shared by the whole process, and a test may have set one that refers to
        // its own local variables. It must be put back before another test can call it.
        savePathChooser() = saved;
        nav.reset();
        test::flushDeletes();
    }
    // The viewer runs on as a task of its own, and events are processed once so that it is on
    // screen when the frame is returned. A second call opens another viewer in the same navigator.
    MediaFrame* show(MediaFrame* frame) {
        im_async::spawn(showMediaViewer(nav.get(), frame));
        test::processEvents();
        return frame;
    }
    void drag(MediaArea* area, int dx) {
        const QPoint from = area->rect().center();
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        // The four moves use whole numbers: 61 pixels become 15, 30, 45 and 61. The last one
        // always hits the full distance, so the 60 pixel limit is tested exactly.
        for (int step = 1; step <= 4; ++step) QTest::mouseMove(area, from + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(area, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    test::ScopedFakeVideo fakeVideo;
    SavePathChooser saved = savePathChooser();
    std::unique_ptr<Navigator> nav;
};

TEST_F(ViewerTest, SwipesStepOnlyPastSixtyPixelsAndNotWhileZoomed) {
    int prev = 0, next = 0;
    // This local name hides the fixture's navigator, which the helper still uses.
    MediaNav nav{.label = "2 / 3", .onList = {}, .onPrev = [&] { ++prev; }, .onNext = [&] { ++next; }};
    MediaFrame* frame = show(makeImageViewer({.size = QSizeF(800, 600), .nav = nav}));
    drag(frame->area(), 61);
    EXPECT_EQ(prev, 1);
    drag(frame->area(), 60);
    EXPECT_EQ(prev, 1) << "60 pixels do nothing";
    drag(frame->area(), -70);
    EXPECT_EQ(next, 1);
    frame->zoom(1.25);
    EXPECT_EQ(test::need<QLabel>(frame, "mediaZoomPercent")->text(), "125%");
    drag(frame->area(), 80);
    EXPECT_EQ(prev, 1) << "a drag pans while zoomed";
    // The arrow key still steps while zoomed; only the drag changes its meaning.
    QTest::keyClick(frame, Qt::Key_Right);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(test::need<QLabel>(frame, "mediaNavLabel")->text(), "2 / 3");
}

TEST_F(ViewerTest, SaveCopiesToTheChosenPathOrDoesNothingWhenCancelled) {
    QTemporaryDir dir;
    const QString source = dir.filePath("clip.mp4");
    {
        // The inner block closes the file before anything copies it, so all of the data is on disk
        // by then.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three such blocks make the file longer than three copy chunks, so one read and one write
        // cannot do the job.
        QByteArray chunk(kSaveChunkBytes + 123, 'v');
        for (int i = 0; i < 3; ++i) f.write(chunk);
    }
    // The chooser below reads this variable by reference, so a new value changes what the next
    // save is told.
    std::optional<QString> answer = dir.filePath("saved/copy.mp4");
    QDir().mkpath(dir.filePath("saved"));
    QString offered;
    // Not a coroutine lambda: its captures are read after it returned.
    savePathChooser() = [&](const QWidget*, QString name) {
        offered = name;
        return chosenSavePath(answer);
    };
    // An empty result means success. The copy is tried alone, then on a worker, then through the
    // save function and last through the viewer, so a failure shows which layer broke. Each file
    // is removed again so that it cannot satisfy a later check.
    EXPECT_EQ(copyInChunks(source, dir.filePath("saved/direct.mp4")), "");
    QFile::remove(dir.filePath("saved/direct.mp4"));
    {
        QFuture<QString> f = QtConcurrent::run([&] { return copyInChunks(source, dir.filePath("saved/worker.mp4")); });
        // This blocks the test's thread, so the copy has to finish without its event loop. It also
        // keeps the captured variables alive until the worker is done.
        f.waitForFinished();
        EXPECT_EQ(f.result(), "") << "from a worker";
        QFile::remove(dir.filePath("saved/worker.mp4"));
    }
    {
        auto saving = saveMediaFile(nav.get(), source, "clip.mp4");
        EXPECT_NO_THROW(test::await(std::move(saving)));
        EXPECT_TRUE(QFile::exists(*answer)) << "saved directly";
        QFile::remove(*answer);
    }
    MediaFrame* frame = show(makeVideoViewer({.source = source}));
    test::await(frame->save());
    EXPECT_EQ(QFileInfo(offered).fileName(), "clip.mp4");
    EXPECT_TRUE(QFileInfo(offered).isAbsolute()) << "a folder of the user's, not the working folder";
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(*answer); })) << answer->toStdString();
    QFile a(source), b(*answer);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(a.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(b.readAll(), QCryptographicHash::Sha256));
    EXPECT_FALSE(frame->saving());

    answer = std::nullopt;
    test::await(frame->save());
    // The one file is "copy.mp4" from the save before; the earlier copies were removed.
    EXPECT_EQ(QDir(dir.filePath("saved")).entryList(QDir::Files).size(), 1) << "cancelled: nothing written";

    // A file that cannot be read: the failure toast, and the button works again.
    answer = dir.filePath("saved/other.mp4");
    // The source does not exist, so the save fails after a path has been chosen, and nothing may
    // be left at that path.
    MediaFrame* broken = show(makeVideoViewer({.source = dir.filePath("missing.mp4")}));
    test::await(broken->save());
    EXPECT_FALSE(broken->saving());
    EXPECT_TRUE(test::need<QToolButton>(broken, "mediaSave")->isEnabled());
    EXPECT_FALSE(QFile::exists(*answer));
}

TEST_F(ViewerTest, VideoPlaysOnceReadyAndShowsItsFailure) {
    MediaFrame* frame = show(makeVideoViewer({.source = "/videos/clip.mp4"}));
    test::processEvents();
    auto* footer = test::need(frame, "videoFooter");
    EXPECT_TRUE(footer->isVisible());
    // The fake player supplies these times: 12 of 75 seconds, shown as minutes and seconds.
    EXPECT_EQ(test::need<QLabel>(frame, "videoTime")->text(), "0:12 / 1:15");
    MediaFrame* broken = show(makeVideoViewer({.source = "/videos/broken.mp4"}));
    test::processEvents();
    EXPECT_FALSE(test::need(broken, "videoFooter")->isVisible()) << "no footer after a failure";
}

TEST_F(ViewerTest, ViewOnceHasNoSaveButtonAndEscapeCloses) {
    MediaFrame* frame = show(makeImageViewer({.localPath = "/nonexistent.jpg", .allowSave = false}));
    EXPECT_EQ(frame->findChild<QToolButton*>("mediaSave"), nullptr);
    // Without a stated size and with a file that cannot be read, the frame takes the default size
    // that the rules give for this window.
    EXPECT_EQ(frame->panelRect().size(), QSize(720, 540)) << "no natural size";
    QPointer<MediaFrame> alive(frame);
    QTest::keyClick(frame, Qt::Key_Escape);
    test::flushDeletes();
    EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace fenk::ui::media_pages
