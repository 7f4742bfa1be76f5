// Pictures put into a note from outside, through the editor page as the app
// builds it on the real local back end: pasted files, a clipboard picture,
// a web page's HTML and drops become upload jobs; results land in queue
// order at their places whatever order the uploads finish in, at most three
// upload at once, and failures stay in the strip until retried or discarded.
// Only the IM core's file upload is stood in for (its gates open per test).
#include "media/media_rules.h"
#include "notes/delta/delta_json.h"
#include "notes/live/note_live.h"
#include "notes/media/image_jobs.h"
#include "notes/media/note_clip.h"
#include "notes/media/note_upload.h"
#include "notes_world.h"
#include "services/i18n.h"
#include "support/backend_fixture.h"
#include "ui/notes/editor/note_text_edit.h"
#include "ui/notes/media/note_image_strip.h"
#include "ui/notes/media/note_media_input.h"
#include "ui/notes/note_editor_page.h"
#include "ui/theme/theme_controller.h"

#include "util/signal_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <set>

using namespace fenk;
using fenk::notes::Delta;
using fenk::notes::media::NoteImageJobs;
using fenk::test::waitUntil;
using fenk::ui::notes::NoteEditorEnv;
using fenk::ui::notes::NoteEditorPage;

namespace {

// The IM core's upload as the page calls it: each upload waits until the
// test opens its gate (by the job number in the file name), then answers
// with a URL on the back end's host.
class Uploads : public QObject {
    Q_OBJECT
public:
    std::set<int> open;
    std::vector<int> started;
    std::vector<QString> names;
    int running = 0, most = 0;
    bool failAll = false;

    void let(int seq) {
        open.insert(seq);
        emit opened();
    }
    QCoro::Task<std::string> upload(std::string name) {
        const QString n = QString::fromStdString(name);
        const int seq = n.section('-', 2, 2).section('.', 0, 0).toInt();
        started.push_back(seq);
        names.push_back(n);
        ++running;
        most = std::max(most, running);
        QPointer<Uploads> self(this);
        while (self && !open.count(seq) && !failAll) co_await fenk::nextSignal(this, &Uploads::opened);
        --running;
        if (failAll) throw std::runtime_error("Exception: upload refused");
        co_return Json{{"url", api::Origin::get().toString().toStdString() + "/files/" + name}}.dump();
    }

signals:
    void opened();
};

QByteArray png(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

struct MediaWorld {
    test::NotesWorld world;
    std::unique_ptr<api::BizApi> aliceApi = world.bizOf("u_alice");
    std::unique_ptr<api::BizApi> bobApi = world.bizOf("u_bob");
    Uploads uploads;
    QTemporaryDir dir;
    int downloads = 0;
    // Sessions of closed pages still sending finish before the back end goes.
    ~MediaWorld() { waitUntil([] { return NoteEditorPage::backgroundSenders() == 0; }); }

    NoteEditorEnv env(const QString& user) {
        NoteEditorEnv e;
        e.biz = user == "u_alice" ? aliceApi.get() : bobApi.get();
        e.me = user;
        e.upload.uploadFile = [this](std::string, std::string, std::string name, std::string) {
            return uploads.upload(std::move(name));
        };
        e.upload.download = [this](QString, qint64) -> QCoro::Task<QByteArray> {
            ++downloads;
            co_return png(4, 4, Qt::green);
        };
        return e;
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static bool ready(const NoteEditorPage& p) { return p.docReady() && p.live() && p.live()->connected(); }
};

// The image URLs of a document in order, and the text with each embed as "#".
std::pair<QStringList, QString> picturesOf(const Delta& doc) {
    QStringList urls;
    QString text;
    for (const auto& op : doc.ops()) {
        if (op.isEmbed()) {
            urls << QString::fromStdString(jsafe::text(op.embed, "image"));
            text += '#';
        } else {
            text += op.text;
        }
    }
    return {urls, text};
}

// Every edit of the page taken by the server: a page closed earlier would
// leave its session sending in the background past the test's back end.
void settle(NoteEditorPage& page) {
    EXPECT_TRUE(waitUntil([&] {
        return !page.live() || (!page.live()->ot().outstanding && !page.live()->ot().buffer);
    }));
}

void pasteFiles(NoteEditorPage& page, const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    QApplication::clipboard()->setMimeData(mime);
    page.editor()->paste();
}

}  // namespace

TEST(NoteMedia, PicturesLandInQueueOrderWhateverOrderTheyFinish) {
    MediaWorld t;
    const QString id = t.world.makeNote("hello\n");
    NoteEditorPage bob(t.env("u_bob"), id);
    NoteEditorPage alice(t.env("u_alice"), id);
    ASSERT_TRUE(waitUntil([&] { return MediaWorld::ready(bob) && MediaWorld::ready(alice); }));
    bob.editor()->selectRange(5, 0);
    pasteFiles(bob, {t.file("a.png", png(10, 10, Qt::red)), t.file("b.png", png(10, 10, Qt::blue)),
                     t.file("notes.txt", "text"), t.file("c.png", png(10, 10, Qt::green))});
    ASSERT_TRUE(waitUntil([&] { return t.uploads.started.size() == 3; }));
    EXPECT_EQ(bob.imageJobs()->jobs().size(), 3u);
    EXPECT_TRUE(bob.imageStrip()->isVisibleTo(&bob));
    // Typed at the pictures' place after they were queued: ends up behind them.
    QTest::keyClicks(bob.editor(), "!");
    for (int seq : {2, 3, 1}) t.uploads.let(seq);
    ASSERT_TRUE(waitUntil([&] { return picturesOf(t.world.serverDoc(id)).first.size() == 3; }));
    const auto [urls, text] = picturesOf(t.world.serverDoc(id));
    EXPECT_EQ(text, "hello###!\n");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(urls[i].contains(QStringLiteral("-%1.png").arg(i + 1))) << urls[i].toStdString();
    // The other editor shows the same pictures.
    ASSERT_TRUE(waitUntil([&] { return alice.editor()->content() == t.world.serverDoc(id); }));
    EXPECT_FALSE(bob.imageJobs()->busy());
    EXPECT_FALSE(bob.imageStrip()->isVisibleTo(&bob));
    settle(bob);
    settle(alice);
}

TEST(NoteMedia, AtMostThreeUploadAtOnceAndNoneWaitForTheFirst) {
    MediaWorld t;
    const QString id = t.world.makeNote("x\n");
    NoteEditorPage bob(t.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return MediaWorld::ready(bob); }));
    QStringList paths;
    for (int i = 0; i < 6; ++i) paths << t.file(QStringLiteral("p%1.png").arg(i), png(8, 8, QColor(i * 40, 0, 0)));
    bob.editor()->selectRange(0, 0);
    pasteFiles(bob, paths);
    ASSERT_TRUE(waitUntil([&] { return t.uploads.started.size() == 3; }));
    test::processEvents();
    EXPECT_EQ(t.uploads.running, 3);
    // A later job's finish frees a turn although job 1 still runs.
    t.uploads.let(3);
    ASSERT_TRUE(waitUntil([&] { return t.uploads.started.size() == 4; }));
    for (int seq = 1; seq <= 6; ++seq) t.uploads.let(seq);
    ASSERT_TRUE(waitUntil([&] { return picturesOf(t.world.serverDoc(id)).first.size() == 6; }));
    EXPECT_EQ(t.uploads.most, NoteImageJobs::kMaxRunning);
    EXPECT_EQ(picturesOf(t.world.serverDoc(id)).second, "######x\n");
    settle(bob);
}

TEST(NoteMedia, FailedJobsStayUntilRetriedOrDiscarded) {
    MediaWorld t;
    const QString id = t.world.makeNote("x\n");
    NoteEditorPage bob(t.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return MediaWorld::ready(bob); }));
    const QString heic = t.file("photo.png", QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(64, '\0'));
    t.uploads.failAll = true;
    pasteFiles(bob, {heic, t.file("ok.png", png(6, 6, Qt::red))});
    auto* jobs = bob.imageJobs();
    ASSERT_TRUE(waitUntil([&] {
        return jobs->jobs().size() == 2 && jobs->jobs()[0].failed && jobs->jobs()[1].failed;
    }));
    EXPECT_EQ(jobs->jobs()[0].error, i18n::t("notes.imageUnsupported"));
    EXPECT_EQ(jobs->jobs()[1].error, "upload refused");
    EXPECT_EQ(bob.imageStrip()->label(), i18n::t("notes.imagesFailed", {{"n", 2}}));
    // The strip's close button discards, a tap on a failed tile retries.
    QTest::mouseClick(bob.imageStrip(), Qt::LeftButton, {}, bob.imageStrip()->discardRect(0).center());
    ASSERT_EQ(jobs->jobs().size(), 1u);
    t.uploads.failAll = false;
    const size_t before = t.uploads.names.size();
    QTest::mouseClick(bob.imageStrip(), Qt::LeftButton, {}, bob.imageStrip()->tileRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return t.uploads.names.size() == before + 1; }));
    EXPECT_FALSE(jobs->jobs()[0].failed);
    t.uploads.let(2);
    ASSERT_TRUE(waitUntil([&] { return picturesOf(t.world.serverDoc(id)).first.size() == 1; }));
    settle(bob);
}

TEST(NoteMedia, WebPicturesArePulledOutOfPastedHtmlAtTheirPlaces) {
    MediaWorld t;
    const QString id = t.world.makeNote("ab\n");
    NoteEditorPage bob(t.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return MediaWorld::ready(bob); }));
    const QString own = api::Origin::get().toString() + "/files/own.png";
    const QString dataUrl = "data:image/png;base64," + QString::fromLatin1(png(3, 3, Qt::red).toBase64());
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<p>see <img src=\"https://elsewhere.example/p.jpg\">here<img src=\"%1\"> "
                                 "<img src=\"%2\"><img src=\"ftp://x/y.png\"></p>")
                      .arg(own, dataUrl));
    mime->setText("see here");
    QApplication::clipboard()->setMimeData(mime);
    bob.editor()->selectRange(1, 0);
    bob.editor()->paste();
    ASSERT_EQ(bob.imageJobs()->jobs().size(), 2u);
    for (int seq : {2, 1}) t.uploads.let(seq);
    ASSERT_TRUE(waitUntil([&] { return picturesOf(t.world.serverDoc(id)).first.size() == 3; }));
    const auto [urls, text] = picturesOf(t.world.serverDoc(id));
    // The own picture stayed an embed; the web one and the data URL were uploaded where they stood.
    EXPECT_EQ(text, "asee #here# #b\n");
    EXPECT_EQ(urls[1], own);
    EXPECT_TRUE(urls[0].endsWith("-1.jpg") || urls[0].endsWith("-1.png")) << urls[0].toStdString();
    EXPECT_EQ(t.downloads, 1) << "the data URL is read, not downloaded";
    settle(bob);
}

TEST(NoteMedia, ClipboardPictureWithWordsAndDropsAtThePointer) {
    MediaWorld t;
    const QString id = t.world.makeNote("one two\n");
    NoteEditorPage bob(t.env("u_bob"), id);
    bob.resize(600, 500);
    bob.show();
    ASSERT_TRUE(waitUntil([&] { return MediaWorld::ready(bob); }));
    // A screenshot with a sentence: the sentence replaces the selection, the picture follows it.
    auto* mime = new QMimeData;
    QImage shot(20, 20, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    mime->setImageData(shot);
    mime->setText("new ");
    QApplication::clipboard()->setMimeData(mime);
    bob.editor()->selectRange(4, 3);  // "two"
    bob.editor()->paste();
    ASSERT_TRUE(waitUntil([&] { return bob.imageJobs()->jobs().size() == 1; }));
    EXPECT_EQ(bob.imageJobs()->jobs()[0].start, 8);
    t.uploads.let(1);
    ASSERT_TRUE(waitUntil([&] { return picturesOf(t.world.serverDoc(id)).second == "one new #\n"; }));

    // Dropped onto the first word: queued under the pointer, not at the caret.
    bob.editor()->selectRange(9, 0);
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(t.file("d.png", png(5, 5, Qt::red)))});
    const QPoint at = bob.editor()->cursorRect(QTextCursor(bob.editor()->document())).center() + QPoint(1, 0);
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(bob.editor()->viewport(), &enter);
    EXPECT_TRUE(bob.dropHintLabel()->isVisible());
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(bob.editor()->viewport(), &drop);
    EXPECT_FALSE(bob.dropHintLabel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return bob.imageJobs()->jobs().size() == 1; }));
    const qint64 start = bob.imageJobs()->jobs()[0].start;
    EXPECT_LE(start, 1);
    t.uploads.let(2);
    ASSERT_TRUE(waitUntil([&] { return picturesOf(t.world.serverDoc(id)).first.size() == 2; }));
    EXPECT_EQ(bob.editor()->textCursor().position(), 10) << "the caret stays after the user's text";
    settle(bob);
}

// A picture file is read at its own size: the bytes travel to the UI thread
// and on to the upload, and a buffer the size of the limit would go with them.
TEST(NoteMedia, PictureFilesAreReadAtTheirOwnSize) {
    QTemporaryDir dir;
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray small = png(5, 5, Qt::red);
    QByteArray middle(3 << 20, 'x');
    middle.replace(0, small.size(), small);
    const QString over = put("over.png", {});
    ASSERT_TRUE(QFile::resize(over, notes::media::kMaxClipPicture + 1));  // sparse: no disk written
    const auto read = notes::media::readImageFiles(
        {put("small.png", small), put("words.txt", "text"), over, put("middle.png", middle)});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].bytes, small);
    EXPECT_LT(read[0].bytes.capacity(), 64 * 1024);
    EXPECT_EQ(read[1].bytes, middle);
    EXPECT_LT(read[1].bytes.capacity(), middle.size() + 64 * 1024);
}

TEST(NoteMedia, PastingIntoAReadOnlyNoteQueuesNothing) {
    MediaWorld t;
    const QString id = t.world.makeNote("x\n");
    NoteEditorEnv carolEnv = t.env("u_alice");
    auto carolApi = t.world.bizOf("u_carol");
    carolEnv.biz = carolApi.get();
    carolEnv.me = "u_carol";
    NoteEditorPage carol(carolEnv, id);
    ASSERT_TRUE(waitUntil([&] { return MediaWorld::ready(carol) && !carol.editable(); }));
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(t.file("a.png", png(4, 4, Qt::red)))});
    EXPECT_TRUE(carol.mediaInput()->take(&dropped, 0)) << "a drop on a read-only note is taken and ignored";
    EXPECT_FALSE(carol.mediaInput()->take(&dropped, std::nullopt));
    test::processEvents();
    EXPECT_FALSE(carol.imageJobs()->busy());
}

TEST(NoteMedia, RemotePictureIsCutOffPastTheLimit) {
    test::LocalBackend backend;
    fenk::media::applyUploadLimits(0, 1, 0);
    backend.server.reply("GET", "/big.png", backend::HttpReply::text(QByteArray(3 << 20, 'x'), 200, "image/png"));
    backend.server.reply("GET", "/small.png", backend::HttpReply::text(png(3, 3, Qt::red), 200, "image/png"));
    const qint64 limit = fenk::media::uploadLimit("image");
    try {
        test::await(notes::media::downloadPicture(backend.base() + "/big.png", limit));
        ADD_FAILURE() << "a picture over the limit was downloaded";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), *fenk::media::checkSize("image", limit + 1));
    }
    EXPECT_EQ(test::await(notes::media::downloadPicture(backend.base() + "/small.png", limit)), png(3, 3, Qt::red));
    fenk::media::resetUploadLimits();
}

TEST(NoteMedia, GrabTheUploadStrip) {
    const QString dir = qEnvironmentVariable("FENK_NOTE_GRAB_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set FENK_NOTE_GRAB_DIR to write the pictures";
    MediaWorld t;
    const QString id = t.world.makeNote("Trip photos\nThe lake at dawn, then the ridge.\n");
    ui::ThemeController::I().install();
    NoteEditorPage bob(t.env("u_bob"), id);
    ASSERT_TRUE(waitUntil([&] { return MediaWorld::ready(bob); }));
    bob.editor()->selectRange(12, 0);
    pasteFiles(bob, {t.file("a.png", png(300, 200, QColor("#4a90d9"))), t.file("b.png", png(200, 300, QColor("#e0a030"))),
                     t.file("bad.png", "not a picture")});
    ASSERT_TRUE(waitUntil([&] { return bob.imageJobs()->jobs().size() == 3 && bob.imageJobs()->jobs()[2].failed; }));
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::ThemeController::I().setMode(mode);
        ui::ThemeController::I().adopt(&bob);
        waitUntil([] { return false; }, 400);  // the theme's 200 ms switch animation
        bob.resize(900, 560);
        bob.show();
        test::processEvents();
        EXPECT_TRUE(bob.grab().save(dir + (mode == ui::ThemeMode::Light ? "/note-media-light.png" : "/note-media-dark.png")));
    }
    // The drop hint over the text.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(t.file("d.png", png(5, 5, Qt::red)))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(bob.editor()->viewport(), &enter);
    test::processEvents();
    EXPECT_TRUE(bob.grab().save(dir + "/note-media-drop.png"));
}

#include "note_media_test.moc"
