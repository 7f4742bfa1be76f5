// Pictures of bot messages (markup, keyboard), the bot chat extras, the
// article card, page and editor, light and dark, for a look by eye.
#include "chat_fixture.h"

#include "ui/article/article_editor_page.h"
#include "ui/article/article_page.h"
#include "ui/chat/bot/bot_view_states.h"
#include "ui/chat/rows/row_media.h"
#include "ui/theme/theme_controller.h"

#include "im/kinds/bot_peers.h"
#include "ui/kit/completer.h"

#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using ui::Brightness;

// Every test runs once per brightness and saves its pictures under names that carry the
// brightness. The checks mostly make sure the screen is ready for the picture; how it looks is
// judged by eye.
class BotArticleShots : public ChatTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The theme changes over an animation. Moving the clock past its whole length gives the
        // pictures the final colours and not a mix of both themes.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The theme controller outlives the test, so it goes back to light, with the animation run to
    // its end, before the base class takes things down.
    void TearDown() override {
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    // Pending layout and updates run first, so the picture shows the finished state. The suffix
    // keeps the dark run from overwriting the light one.
    void shot(QWidget* w, const QString& name) {
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(w, shotsDir() + "/" + name + "_" + suffix + ".png"));
    }
    // Sets the back end's answer about the chat partner. Both variants are the same peer, bob, so
    // a test that switches between them must also drop what the client remembers of him.
    void botPeer(bool manager) {
        backend.server.replyJson(
            "GET", "/biz/bots/peer",
            {{"bot", true},
             {"profile", {{"id", "bob"}, {"name", manager ? "Bot Father" : "Echo Bot"},
                          {"description", "Echoes what you write and shows formatted text and buttons."},
                          {"manager", manager},
                          {"commands", Json::array({{{"command", "start"}, {"description", "Say hello"}},
                                                    {{"command", "markup"}, {"description", "Formatting"}}})}}}});
    }
    // Starts at 0 for each test, as every test has its own fixture object.
    int n = 0;
    // Ids follow the order of the calls, s1, s2 and so on, and the tests name messages by them, so
    // a new message in the middle shifts the later ids. The number is also added to the time: the
    // third message at minute 2 gets kT0 + 120,003 ms, and two messages in the same minute keep
    // their order.
    Json msg(const std::string& from, int type, int minute) {
        ++n;
        return Json{{"clientMsgID", "s" + std::to_string(n)}, {"sendID", from},
                    {"recvID", from == "alice" ? "bob" : "alice"}, {"senderNickname", from == "alice" ? "Alice" : "Echo Bot"},
                    {"sessionType", 1}, {"contentType", type}, {"status", 2}, {"isRead", true}, {"seq", n},
                    {"sendTime", kT0 + minute * 60'000 + n}, {"createTime", kT0 + minute * 60'000 + n}};
    }
};

Json shotEntity(const char* type, int offset, int length, Json extra = Json::object()) {
    Json e = {{"type", type}, {"offset", offset}, {"length", length}};
    // Extra keys are merged last, so one with the same name would replace the type, offset or
    // length.
    for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
    return e;
}

// Seeds five messages: s1 the question, s2 the markup, s3 the keyboard, s4 the article card and s5
// the wide code. The ids matter further down, where s3 and s5 get their view state.
TEST_P(BotArticleShots, BotMessagesAndArticleCard) {
    start();
    botPeer(false);
    Json list = Json::array();
    Json ask = msg("alice", 101, 0);
    ask["textElem"] = {{"content", "/markup"}};
    list.push_back(ask);
    // The first offsets below are counted by hand on this text: Bold is 0 to 4, italic 6 to 12,
    // underline 14 to 23, struck 25 to 31 and inline code 33 to 44. A change to the opening words
    // moves them all.
    const QString text =
        "Bold, italic, underline, struck, inline code, a hidden spoiler and a link. Bare: https://zolva.app\n"
        "for (int i = 0; i < 3; ++i)\n    echo(i);\nA quote from someone wise.\n"
        "A long quote\nthat folds\nafter three lines\nand opens\nwith a tap.";
    // Finds the first place of a piece, so later ranges follow the text. A piece that is not there
    // would give -1.
    auto at = [&](const QString& piece) { return int(text.indexOf(piece)); };
    Json entities = Json::array(
        {shotEntity("bold", 0, 4), shotEntity("italic", 6, 6), shotEntity("underline", 14, 9),
         shotEntity("strikethrough", 25, 6), shotEntity("code", 33, 11), shotEntity("spoiler", at("hidden"), 14),
         shotEntity("text_link", at("link."), 4, {{"url", "https://zolva.app/bots"}}),
         shotEntity("pre", at("for ("), int(QString("for (int i = 0; i < 3; ++i)\n    echo(i);").size()), {{"language", "cpp"}}),
         shotEntity("blockquote", at("A quote"), int(QString("A quote from someone wise.").size())),
         shotEntity("expandable_blockquote", at("A long"), int(text.size()) - at("A long"))});
    Json markup = msg("bob", 110, 1);
    // The payload is a JSON text inside the message's JSON, which is why it is dumped to a string
    // first.
    markup["customElem"] = {{"data", Json{{"type", "fenk.bot"}, {"text", text.toStdString()}, {"entities", entities}}.dump()}};
    list.push_back(markup);
    Json keys = msg("bob", 110, 2);
    // The italic range 10, 5 is the word hello after the ten characters of "You said: ". The
    // keyboard has two rows: two buttons that send data to the bot, then one that opens a link.
    keys["customElem"] = {{"data", Json{{"type", "fenk.bot"},
                                        {"text", "You said: hello"},
                                        {"entities", Json::array({shotEntity("italic", 10, 5)})},
                                        {"reply", {{"clientMsgID", "s1"}, {"senderName", "Alice"}, {"text", "hello"}}},
                                        {"keyboard", Json::array({Json::array({{{"text", "Ping"}, {"data", "ping"}},
                                                                               {{"text", "Alert"}, {"data", "alert"}}}),
                                                                  Json::array({{{"text", "zolva.app"}, {"url", "https://zolva.app/"}}})})}}
                                       .dump()}};
    list.push_back(keys);
    Json article = msg("alice", 110, 3);
    article["customElem"] = {{"data", Json{{"type", "fenk.article"}, {"id", "a1"}, {"title", "A weekend on the east ridge"},
                                           {"summary", "Fourteen kilometres, one lake, and far too many photos of the same mountain."},
                                           {"cover", ""}}
                                          .dump()}};
    list.push_back(article);
    // Code wider than the bubble, scrolled a little to the side.
    const std::string longCode = "SELECT id, name, created_at, updated_at, owner_id, status FROM projects WHERE status = 'open';\nCOMMIT;";
    Json code = msg("bob", 110, 4);
    code["customElem"] = {{"data", Json{{"type", "fenk.bot"}, {"text", longCode},
                                        {"entities", Json::array({shotEntity("pre", 0, int(longCode.size()), {{"language", "sql"}})})}}
                                       .dump()}};
    list.push_back(code);
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    // The window is tall so that the messages fit into one picture.
    ChatPage* page = open(bobChat(), QSize(520, 1500));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    auto* media = page->findChild<ui::chat::rows::RowMedia*>();
    ASSERT_TRUE(media);
    // The arguments are message, start of the code block in the text, step and overflow. The step
    // is cut off at the overflow, and 10,000 is far above 120, so the whole step is kept.
    media->botStates().scrollCode("s5", 0, 120, 10'000);
    media->botStates().setBusy("s3", "0:0", true);  // Ping waits for the bot's answer
    advance(50);
    shot(nav.get(), "bot_messages");
}

TEST_P(BotArticleShots, BotExtras) {
    start();
    botPeer(false);
    ChatPage* page = open(bobChat(), QSize(480, 640));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // The bar depends on the back end's answer about the peer, so it can come later than the first
    // load.
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page, "botStartBar") != nullptr; }));
    settle();
    shot(nav.get(), "bot_intro_start");
    close(page);
    botPeer(true);
    // Without this the second chat could go by the remembered answer and treat bob as an ordinary
    // bot again.
    im->bots().clear();
    page = open(bobChat(), QSize(480, 640));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page, "botManagerPanel") != nullptr; }));
    EXPECT_EQ(find<QWidget>(page, "botStartBar"), nullptr) << "the manager bot keeps the composer";
    // A lone slash matches all of the bot's commands, here start and markup.
    page->composer()->setText("/");
    processEvents();
    shot(nav.get(), "bot_manager_panel");
}

TEST_P(BotArticleShots, ArticlePageAndEditor) {
    Im& i = start();
    QTemporaryDir dir;
    QImage img(800, 500, QImage::Format_RGB32);
    QLinearGradient g(0, 0, 0, 500);
    g.setColorAt(0, QColor(0x7FB3E8));
    g.setColorAt(1, QColor(0xF4C27A));
    QPainter painter(&img);
    painter.fillRect(img.rect(), g);
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString png = dir.filePath("ridge.png");
    img.save(png);
    // Two paragraphs, the second with a line break inside it, so the picture shows the gap between
    // blocks next to a plain new line.
    backend.server.replyJson("GET", "/biz/articles/a1",
                             {{"author", "alice"}, {"title", "A weekend on the east ridge"},
                              {"createdAt", "2026-12-01T09:30:00Z"},
                              {"blocks", Json::array({{{"type", "p"}, {"text", "We left at seven, the trail still wet from the night."}},
                                                      {{"type", "p"}, {"text", "By noon the lake was in sight.\nLunch was short."}}})}});
    nav = std::make_unique<ui::Navigator>();
    // An empty page at the bottom, so that the article page is not the first one on the stack.
    nav->push(new QWidget);
    auto* page = new ui::article::ArticlePage(i, "a1");
    nav->push(page);
    showSized(nav.get(), 480, 640);
    // A picture taken earlier would show the page without its article.
    ASSERT_TRUE(waitUntil([&] { return page->article().has_value(); }));
    advance(50);
    shot(nav.get(), "article_page");

    // Everything the editor needs from outside is replaced here: the picker gives the PNG, turning
    // it upright returns the same path, waiting for readiness ends at once and the time is fixed.
    ui::article::ArticleEditorEnv env;
    env.pickImages = [png](QWidget*) { return QStringList{png}; };
    env.upright = [](QString p) -> QCoro::Task<QString> { co_return p; };
    env.untilReady = []() -> QCoro::Task<> { co_return; };
    ui::Completer<std::string> pending;  // the upload stays under way for the picture
    // The lambda holds a copy of the completer, yet complete() is called on the original further
    // down. This works because copies share one state.
    env.upload = [pending](std::string, std::string, std::string, std::string) -> QCoro::Task<std::string> {
        auto waiting = pending.future();
        co_return co_await std::move(waiting);
    };
    env.nowMs = [] { return qint64(1); };
    auto* editor = new ui::article::ArticleEditorPage(env);
    nav->push(editor);
    showSized(nav.get(), 480, 900);
    editor->titleField()->setText("A weekend on the east ridge");
    need<QPlainTextEdit>(editor, "articleParagraphField")->setPlainText("We left at seven.\n\nBy noon the lake was in sight.");
    // Not awaited, since the task hangs in the upload until the picture has been taken.
    ui::launch(editor, editor->_addImages());
    processEvents();
    shot(nav.get(), "article_editor");
    // Lets the waiting upload finish, so that the task runs to its end before the page and the
    // fixture go away.
    pending.complete(Json{{"url", (backend.base() + "/files/ridge.png").toStdString()}}.dump());
    settle();
}

INSTANTIATE_TEST_SUITE_P(Themes, BotArticleShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test
