// Articles: the editor's rules (what may be sent, when leaving asks, how the
// body is cut into paragraphs), its uploads (the real picture type, a failed
// upload drops its picture) and sends (an article published before a failed
// message is reused), and the page offering Delete to the author alone.
#include "chat_fixture.h"

#include "ui/article/article_draft.h"
#include "ui/article/article_editor_page.h"
#include "ui/article/article_page.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using ui::article::ArticleDraft;

TEST(ArticleDraftRules, ParagraphsSplitAtBlankLines) {
    struct Case {
        QString typed;
        QStringList pieces;
    };
    // A single newline stays inside a paragraph and a blank line cuts. In the third case the run
    // of four newlines makes one cut, not three empty pieces, and the spaces around "a" and "b"
    // are trimmed. Lines holding nothing but spaces count as blank, so the last case gives an
    // empty list.
    const std::vector<Case> cases = {
        {"a\n\nb", {"a", "b"}},
        {"a\nb", {"a\nb"}},
        {"  a \n\n\n\n  b  ", {"a", "b"}},
        {"\n \n\n  \n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(ArticleDraft::paragraphsOf(c.typed), c.pieces);
    }
}

TEST(ArticleDraftRules, CanSendAndDirty) {
    ArticleDraft d;
    // A new draft already holds one empty paragraph, so first() is valid and its id can be written
    // to at once.
    const int para = d.blocks().first().id;
    EXPECT_FALSE(d.dirty());
    // dirty() and textCount() see the text as typed, without trimming, so a lone space is a change
    // that leaving must ask about. canSend() is stricter: the title of three spaces below counts
    // as no title.
    d.setText(para, " ");
    EXPECT_TRUE(d.dirty()) << "one space counts";
    EXPECT_EQ(d.textCount(), 1);
    d.title = "   ";
    d.setText(para, "body");
    EXPECT_FALSE(d.canSend()) << "a title of spaces";
    d.title = "T";
    EXPECT_TRUE(d.canSend());

    ArticleDraft p;
    p.title = "Pictures only";
    // A picture block blocks sending until uploadEnded() gives it an address. The draft then holds
    // an empty paragraph, the picture and the paragraph added after it, yet body() has size 1,
    // because empty paragraphs are left out of what is published.
    const int pic = p.addPicture("/tmp/x.png");
    EXPECT_FALSE(p.canSend()) << "still uploading";
    p.uploadEnded(pic, QString("https://x.test/p.png"));
    EXPECT_TRUE(p.canSend());
    EXPECT_EQ(p.body().size(), 1);
    // The title and body are still good here: the flag alone turns canSend() off, which keeps a
    // second send from starting while one runs.
    p.sending = true;
    EXPECT_FALSE(p.canSend());

    ArticleDraft r;
    const int only = r.addPicture("/tmp/y.png");
    // Adding the picture made three blocks, and remove() takes out the picture alone: 3 - 1 = 2.
    // The two paragraphs around it are not merged.
    r.remove(only);
    ASSERT_EQ(r.blocks().size(), 2) << "the first paragraph and the one added after the picture stay";
    EXPECT_FALSE(r.blocks()[1].picture);

    ArticleDraft big;
    big.title = "Long";
    big.setText(big.blocks().first().id, QString(20001, QChar(u'x')));
    EXPECT_TRUE(big.canSend()) << "over the count is shown, not blocked";
}

// An editor over fakes: uploads and publishing answer as the test says.
struct ArticleEditorWorld {
    // The picture at png lives in this directory, which is deleted with the world, so a test has
    // to finish its picking while the world exists.
    QTemporaryDir dir;
    QString png;
    std::vector<std::string> uploads;  // name|type
    bool uploadFails = false;
    int publishes = 0;
    int creates = 0;
    // Starts as true so that the first send of a test fails after publishing. A test sets it to
    // false to let the next try through.
    bool createFails = true;
    QString base;  // the back end's origin: uploads land there

    ArticleEditorWorld() {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::blue);
        png = dir.filePath("shot.png");
        img.save(png, "PNG");
    }
    // The callbacks capture this, so switches flipped after the page is built still change its
    // answers. The world must outlive every call the page makes through them.
    ui::article::ArticleEditorEnv env() {
        ui::article::ArticleEditorEnv e;
        e.pickImages = [this](QWidget*) { return QStringList{png}; };
        e.upright = [](QString p) -> QCoro::Task<QString> { co_return p; };
        e.untilReady = []() -> QCoro::Task<> { co_return; };
        // The name and type are noted before the failure is thrown, so a failed try is recorded
        // too. The exception reaches the page where it awaits the upload. A good upload answers
        // JSON text with the address under "url".
        e.upload = [this](std::string, std::string, std::string name, std::string type) -> QCoro::Task<std::string> {
            uploads.push_back(name + "|" + type);
            if (uploadFails) throw std::runtime_error("disk full");
            co_return Json{{"url", (base + "/files/a.png").toStdString()}}.dump();
        };
        e.publish = [this](QString title, QList<api::ArticleBlock>) -> QCoro::Task<api::ArticleCardInfo> {
            ++publishes;
            co_return api::ArticleCardInfo{"art-1", title, "", ""};
        };
        // The count goes up before the throw, so creates holds tries and not successes. The data
        // is put unchanged under customElem, where a test can look for it in the finished message.
        e.createMessage = [this](std::string data, std::string) -> QCoro::Task<imsdk::ImMessage> {
            ++creates;
            if (createFails) throw std::runtime_error("core busy");
            co_return imsdk::ImMessage(Json{{"clientMsgID", "c1"}, {"contentType", 110},
                                            {"customElem", {{"data", data}}}});
        };
        // A fixed time makes the uploaded file's name predictable, since the page builds the name
        // from it.
        e.nowMs = [] { return qint64(1700000000000); };
        return e;
    }
};

class ArticleEditorTest : public ChatTest {};

TEST_F(ArticleEditorTest, UploadsWithTheRealTypeAndDropsFailedPictures) {
    start();
    ArticleEditorWorld world;
    world.base = backend.base();
    auto* page = new ui::article::ArticleEditorPage(world.env());
    nav = std::make_unique<ui::Navigator>();
    nav->push(new QWidget);
    nav->push(page);
    showSized(nav.get(), 480, 720);
    await(page->_addImages());
    ASSERT_EQ(world.uploads.size(), 1u);
    // The picked file is shot.png, but the upload is named from nowMs(): "article-", 1700000000000
    // and the ending.
    EXPECT_EQ(world.uploads[0], "article-1700000000000.png|image/png");
    // The first paragraph, the picture and the paragraph added after it, which puts the picture at
    // index 1.
    ASSERT_EQ(page->draft().blocks().size(), 3);
    EXPECT_EQ(page->draft().blocks()[1].url, backend.base() + "/files/a.png");

    world.uploadFails = true;
    await(page->_addImages());
    // The second round goes from 3 blocks to 5 with a new picture and its paragraph, and the
    // failed upload takes the picture away again: 4. The picture from the first round keeps its
    // place.
    EXPECT_EQ(page->draft().blocks().size(), 4) << "the failed picture went, its paragraph stayed";
    int pictures = 0;
    for (const auto& b : page->draft().blocks()) pictures += b.picture;
    EXPECT_EQ(pictures, 1);
}

TEST_F(ArticleEditorTest, RetryReusesThePublishedArticle) {
    start();
    ArticleEditorWorld world;
    auto* page = new ui::article::ArticleEditorPage(world.env());
    nav = std::make_unique<ui::Navigator>();
    nav->push(new QWidget);
    // The result is completed by the page itself once a message is made, so it is awaited only
    // after the second send.
    auto result = nav->pushFor<imsdk::ImMessage>(page);
    showSized(nav.get(), 480, 720);
    page->titleField()->setText("Trip");
    // setPlainText() emits textChanged as typing does, which is how the draft and the Send action
    // learn of the text.
    need<QPlainTextEdit>(page, "articleParagraphField")->setPlainText("a\n\nb");
    EXPECT_TRUE(page->sendAction()->isEnabled());
    // Publishing succeeds and making the message throws, leaving publishes at 1 and creates at 1.
    // The page has to stay open and remember the published article, or the retry would publish it
    // a second time.
    await(page->_send());
    EXPECT_EQ(world.publishes, 1);
    EXPECT_TRUE(page->sendAction()->isEnabled()) << "Send is offered again after the failure";
    world.createFails = false;
    await(page->_send());
    EXPECT_EQ(world.publishes, 1) << "published once, reused on retry";
    EXPECT_EQ(world.creates, 2);
    const auto message = await(std::move(result));
    ASSERT_TRUE(message);
    EXPECT_NE(message->customElem().dump().find("fenk.article"), std::string::npos);
}

TEST_F(ArticleEditorTest, AnEditorClosedWhileTheSessionGetsReadyIsNotTouched) {
    start();
    ArticleEditorWorld world;
    // The session gets ready an hour later on the fake clock.
    constexpr qint64 kReadyAfterMs = 3'600'000;
    struct Case {
        const char* what;
        std::function<QCoro::Task<>(ui::article::ArticleEditorPage*)> run;
    };
    const std::vector<Case> cases = {
        {"sending", [](ui::article::ArticleEditorPage* p) { return p->_send(); }},
        {"a picture's upload", [](ui::article::ArticleEditorPage* p) { return p->_addImages(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::article::ArticleEditorEnv env = world.env();
        // The delay runs on the fake clock, so the page's coroutine stays suspended until the test
        // moves the time.
        env.untilReady = []() -> QCoro::Task<> { co_await Clock::I().delay(kReadyAfterMs); };
        auto* page = new ui::article::ArticleEditorPage(std::move(env));
        nav = std::make_unique<ui::Navigator>();
        nav->push(new QWidget);
        nav->push(page);
        showSized(nav.get(), 480, 720);
        page->titleField()->setText("Trip");
        need<QPlainTextEdit>(page, "articleParagraphField")->setPlainText("a");
        // The world is shared by both cases, so the counts are compared with their values before
        // this run and not with zero.
        const int uploads = int(world.uploads.size()), creates = world.creates;
        // A QCoro task starts running when it is called, so the work is already under way when the
        // editor is destroyed below. The task is kept so that its end can be awaited.
        auto running = c.run(page);
        nav.reset();  // the editor goes while the session gets ready
        // Deletions put off to the event loop are carried out here. The page must really be gone
        // before the clock wakes the coroutine, or the test would not show what happens to a
        // closed editor.
        flushDeletes();
        advance(kReadyAfterMs);  // ready now
        await(std::move(running));
        EXPECT_EQ(int(world.uploads.size()), uploads) << "nothing uploaded for a closed editor";
        EXPECT_EQ(world.creates, creates) << "no message made for a closed editor";
    }
}

TEST_F(ArticleEditorTest, LeavingAsksOnlyWhenDirty) {
    start();
    ArticleEditorWorld world;
    nav = std::make_unique<ui::Navigator>();
    nav->push(new QWidget);
    auto* page = new ui::article::ArticleEditorPage(world.env());
    nav->push(page);
    showSized(nav.get(), 480, 720);
    EXPECT_TRUE(page->canClose());
    need<QPlainTextEdit>(page, "articleParagraphField")->setPlainText(" ");
    // canClose() does more than answer: for a changed draft it returns false and also brings up
    // the discard question, which the click below needs.
    EXPECT_FALSE(page->canClose()) << "asks first";
    processEvents();
    EXPECT_EQ(nav->depth(), 2);
    ASSERT_TRUE(click(nav.get(), "confirmCancel")) << "the discard question is up";
    processEvents();
    EXPECT_EQ(nav->depth(), 2) << "cancelled: the editor stays";
}

class ArticlePageTest : public ChatTest {};

TEST_F(ArticlePageTest, DeleteOfferedOnlyToTheAuthor) {
    Im& i = start();
    struct Case {
        const char* author;
        const char* id;
        bool offered;
    };
    for (const Case& c : {Case{"alice", "a1", true}, Case{"bob", "a2", false}}) {
        SCOPED_TRACE(c.author);
        // The reply is set before the page is made, so the load finds it. It has no creation time,
        // and its picture block carries a file address, which the page refuses: both are checked
        // below.
        backend.server.replyJson("GET", QString("/biz/articles/") + c.id,
                                 {{"id", "a1"}, {"author", c.author}, {"title", "Trip"},
                                  {"blocks", Json::array({{{"type", "p"}, {"text", "Day one"}},
                                                          {{"type", "img"}, {"url", "file:///etc/passwd"}}})}});
        nav = std::make_unique<ui::Navigator>();
        nav->push(new QWidget);
        auto* page = new ui::article::ArticlePage(i, c.id);
        EXPECT_EQ(page->deleteAction(), nullptr) << "nothing while loading";
        nav->push(page);
        showSized(nav.get(), 480, 720);
        // Without this wait the second case would prove nothing, as deleteAction() is also null
        // while the article loads.
        ASSERT_TRUE(waitUntil([&] { return page->article().has_value(); }));
        EXPECT_EQ(page->deleteAction() != nullptr, c.offered);
        EXPECT_EQ(page->findChildren<QWidget*>("articlePicture").size(), 0) << "a refused address takes no space";
        EXPECT_FALSE(page->byline().contains(" · ")) << "no creation time, no date";
        settle();
        nav.reset();
        flushDeletes();
    }
}

}  // namespace
}  // namespace fenk::test
