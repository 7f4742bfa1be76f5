// The shared media page's file row over the local back end: a received file
// shows its download's progress in its row (a second click starts nothing
// new), then what opening it answered; a failed download says so and the row
// is idle again.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "desktop/open_outside.h"
#include "im/pipeline/msg_pager.h"
#include "media/download_cache.h"
#include "media/sent_paths.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/ui_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/shared_media/shared_kind_tab.h"
#include "ui/shared_media/shared_rows.h"

namespace fenk::test {
namespace {

using ui::shared_media::SharedKindTab;
using ui::shared_media::SharedRows;

// Puts one file message into a shared media tab, clicks its row and follows the click through the
// row's download share, the requests to the local server, the toast and the path given to the URL
// opener. A received file goes through the download cache, while a sent one is found by the path
// noted for its message ID, "f1", which also keys the row's download. Both tests put a recording
// opener in place before the click and clear it at the end, because it is shared by the whole
// process.
imsdk::ImMessage receivedFile(const QString& url, const QString& name, qint64 size) {
    return imsdk::ImMessage(Json{{"clientMsgID", "f1"},
                                 {"sendID", "bob"},
                                 {"recvID", "alice"},
                                 {"contentType", 105},
                                 {"seq", 1},
                                 {"sendTime", 1765700000000},
                                 {"fileElem",
                                  {{"fileName", name.toStdString()},
                                   {"fileSize", size},
                                   {"sourceUrl", url.toStdString()}}}});
}

// The newest toast is the last entry. With none shown the result is an empty string, so a wait can
// compare it at any time.
QString lastToast(ui::Navigator& nav) {
    const auto shown = nav.overlay()->entries(ui::Overlay::Layer::Toast);
    return shown.isEmpty() ? QString() : shown.last()->accessibleName();
}

TEST(SharedFileRow, ShowsTheDownloadThenWhatOpeningItSaid) {
    LocalBackend backend;
    const QByteArray body(200'000, 'x');
    // Holds the connection between the handler and the test, which finishes the reply later. The
    // QPointer turns null if the connection is deleted first, and the test asserts on that.
    QPointer<backend::RawConnection> held;
    // Half the file now, the rest when the test says so.
    backend.server.onRaw("GET", "/media/setup.exe", [&](backend::RawConnection& c) {
        held = &c;
        // The full length of 200,000 is announced first, so the 100,000 bytes that follow count as
        // a share of 0.5. Without it the row would have no total in the reply to measure against.
        c.writeHead(200, {{"Content-Length", QByteArray::number(body.size())},
                          {"Content-Type", "application/octet-stream"}});
        c.write(body.left(100'000));
    });
    backend.server.reply("GET", "/media/gone.pdf", backend::HttpReply::text("gone", 404));
    QStringList opened;
    // Records the path and reports success, so nothing is started on the machine that runs the
    // test.
    outside::setUrlOpener([&](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    });

    struct Case {
        const char* what;
        QString name;
        bool served;
        QString toast;
    };
    const Case cases[] = {
        // A runnable file is never started: its folder is shown, and the row says so.
        {"downloaded", "setup.exe", true, i18n::t("app.chat.bubble.fileRevealed")},
        {"failed", "gone.pdf", false, i18n::t("app.chat.bubble.downloadFailed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = backend.base() + "/media/" + c.name;
        // Empties the cache folder for this URL, as a file left from an earlier run would be
        // opened without a download.
        QDir(media::urlFolder(media::downloadsRoot(), url)).removeRecursively();
        const imsdk::ImMessage file = receivedFile(url, c.name, body.size());
        // A new navigator for each case starts with no toasts, so the wait below can't be met by
        // the toast of the case before.
        ui::Navigator nav;
        // fetch answers from its own copy of the message and makes no request, so the requests
        // counted below belong to the file alone.
        auto* tab = new SharedKindTab({.kind = "file",
                                       .conversationID = "si_alice_bob",
                                       .userID = "bob",
                                       .me = "alice",
                                       .fetch = [file](qint64) -> QCoro::Task<MsgPage> {
                                           MsgPage page;
                                           page.messages.append(file);
                                           co_return page;
                                       }});
        nav.push(tab);
        showSized(&nav, 420, 600);
        ASSERT_TRUE(waitUntil([&] { return tab->pager().loaded() && tab->rows()->messageCount() == 1; }));
        SharedRows* rows = tab->rows();
        const QPoint row = rows->rowRect(0).center() - QPoint(60, 0);
        const int before = backend.server.requestCount();
        opened.clear();

        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, row);
        if (c.served) {
            // No download yet counts as 0. The server holds back the second half, so the share
            // can't pass 0.5 until the test writes the rest, and the checks below have a steady
            // state to look at.
            ASSERT_TRUE(waitUntil([&] { return rows->download("f1").value_or(0) >= 0.5; })) << "half of it came";
            EXPECT_LT(*rows->download("f1"), 1.0);
            grabPng(&nav, shotsDir() + "/shared_file_downloading.png");
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, row);  // while it comes in
            // Gives a wrongly started second download the chance to reach the server before the
            // requests are counted.
            processEvents();
            EXPECT_EQ(backend.server.requestCount(), before + 1) << "one download";
            ASSERT_TRUE(held);
            // The remaining 100,000 bytes complete the announced length, so the download ends as a
            // success when the connection closes.
            held->write(body.mid(100'000));
            held->close();
        }
        // The toast marks the end in both cases, so the row and the opened paths are checked after
        // it.
        ASSERT_TRUE(waitUntil([&] { return lastToast(nav) == c.toast; })) << lastToast(nav).toStdString();
        EXPECT_FALSE(rows->download("f1")) << "the row is idle again";
        if (c.served) {
            ASSERT_EQ(opened.size(), 1);
            // The download is in the cache by now, so asking for it again gives the file's path,
            // and path() cuts that down to its folder. Both sides are made absolute before they
            // are compared.
            EXPECT_EQ(QFileInfo(opened[0]).absoluteFilePath(),
                      QFileInfo(QFileInfo(await(media::cachedDownload(url, c.name))).path()).absoluteFilePath())
                << "the cached file's folder";
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
    }
    // An empty function takes out the recorder, which refers to local variables of this test and
    // must not outlive them.
    outside::setUrlOpener({});
}

// My own sent file opens from where I sent it: no download, no request.
TEST(SharedFileRow, MyOwnSentFileOpensWhereItIsWithoutADownload) {
    LocalBackend backend;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("plan.txt");
    {
        // The block ends the QFile, which flushes and closes the file before the row opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the plan");
    }
    // Noted under "f1", the client message ID that receivedFile gives, since the path is looked up
    // by message.
    media::noteSentPath("f1", path);
    QStringList opened;
    outside::setUrlOpener([&](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    });
    // Starts from the received message and swaps the two sides, which makes it alice's own. The
    // size 8 is the length of "the plan".
    Json sent = receivedFile(backend.base() + "/media/plan.txt", "plan.txt", 8).json();
    sent["sendID"] = "alice";
    sent["recvID"] = "bob";
    sent["fileElem"]["filePath"] = path.toStdString();
    const imsdk::ImMessage file(sent);
    ui::Navigator nav;
    auto* tab = new SharedKindTab({.kind = "file",
                                   .conversationID = "si_alice_bob",
                                   .userID = "bob",
                                   .me = "alice",
                                   .fetch = [file](qint64) -> QCoro::Task<MsgPage> {
                                       MsgPage page;
                                       page.messages.append(file);
                                       co_return page;
                                   }});
    nav.push(tab);
    showSized(&nav, 420, 600);
    ASSERT_TRUE(waitUntil([&] { return tab->pager().loaded() && tab->rows()->messageCount() == 1; }));
    // Counted after the tab has loaded, so a request made by the click would show as a difference.
    const int before = backend.server.requestCount();
    QTest::mouseClick(tab->rows()->viewport(), Qt::LeftButton, {}, tab->rows()->rowRect(0).center() - QPoint(60, 0));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // A text file is opened itself, whereas the runnable file above had its folder shown.
    EXPECT_EQ(opened, QStringList{path}) << "the file itself, where it was sent from";
    EXPECT_EQ(backend.server.requestCount(), before) << "nothing downloaded";
    EXPECT_FALSE(tab->rows()->download("f1")) << "no download shown";
    outside::setUrlOpener({});
    // The noted paths are shared by the process. Left in place, the one for "f1" could be taken
    // for another test's message with the same ID.
    media::forgetSentPaths();
}

}  // namespace
}  // namespace fenk::test
