// Translation in the chat over the local back end and the stand-in core:
// which messages may be translated and which are asked for automatically,
// rows leaving before the batch, edits, "only" mode, the retry link,
// corrections; and the draft translation bar's debounce, stale results and
// what a send takes from it.
#include "chat_fixture.h"

#include "im/kinds/im_message_rules.h"
#include "im/pipeline/pipeline_wiring.h"
#include "im/pipeline/tr_settings.h"
#include "api/biz_api.h"
#include "ui/chat/row_painter.h"
#include "ui/chat/rows/row_actions.h"
#include "ui/chat/translate/chat_translation.h"
#include "ui/chat/translate/draft_translation.h"

#include <QBoxLayout>
#include <QComboBox>

namespace fenk::test {
namespace {

using backend::HttpReply;
using backend::HttpRequest;
using ui::chat::RowState;
using ui::chat::RowTranslation;

// The server's handlers read the members at the end of the class when a request arrives, so a test
// steers the answers by changing a member, even halfway through. Answers repeat their input behind
// a "T:" or "D:", which lets an expectation tell exactly which request a text came from.
class TranslateTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        Tr::resetInstance();
        pipeline::attachBiz([this]() -> api::BizApi* { return im ? &im->biz() : nullptr; });
        // Settings are read at the time of the request, so a test that needs other ones must
        // change them before start().
        backend.server.on("GET", "/biz/me/translate", [this](const HttpRequest&) { return HttpReply::json(settings); });
        backend.server.replyJson("PUT", "/biz/me/translate", Json::object());
        backend.server.replyJson("PUT", "/biz/me/translate/auto", Json::object());
        backend.server.replyJson("POST", "/biz/msgs/translate/correct", Json::object());
        backend.server.replyJson("GET", "/biz/msgs/scheduled", {{"scheduled", Json::array()}});
        backend.server.on("POST", "/biz/msgs/translate", [this](const HttpRequest& r) {
            // A failure here is the whole request answered with status 500, not a single item
            // marked as failed.
            if (failMessages) return HttpReply::json({{"error", "down"}}, 500);
            Json items = Json::array();
            for (const Json& it : r.json().value("items", Json::array()))
                items.push_back({{"clientMsgID", it["clientMsgID"]}, {"status", "ok"},
                                 {"text", "T:" + it["clientMsgID"].get<std::string>()}, {"via", "demo"}});
            return HttpReply::json({{"items", items}});
        });
        // "hello" comes back as "D:hello", with draftVia telling how it was translated.
        backend.server.on("POST", "/biz/msgs/translate/draft", [this](const HttpRequest& r) {
            const Json body = r.json();
            return HttpReply::json({{"text", "D:" + body.value("text", std::string())}, {"via", draftVia}});
        });
    }
    void TearDown() override {
        ChatTest::TearDown();
        Tr::resetInstance();
        // Drops the lambda that holds this fixture's address; later calls get null.
        pipeline::attachBiz([]() -> api::BizApi* { return nullptr; });
    }
    // Waits for the messages and for the translation settings. A test that turns "available" off
    // in the settings can't use this helper, as the wait would then fail.
    ChatPage* openLoaded() {
        ChatPage* page = open();
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad && Tr::I().available; }));
        settle();
        return page;
    }
    // The item ids of every automatic or manual request so far.
    std::vector<std::string> askedIDs() {
        std::vector<std::string> out;
        // Ids come out in the order they were asked for, and an id asked for twice is listed
        // twice, so a check of the size also catches repeated requests. The path is compared
        // whole, which leaves out drafts and corrections.
        for (const auto& r : backend.server.requests())
            if (r.rawPath == "/biz/msgs/translate")
                for (const Json& it : r.json().value("items", Json::array())) out.push_back(it["clientMsgID"]);
        return out;
    }
    // Fills a new RowState on each call, so it shows the translation as it stands now, without
    // painting anything.
    RowState rowOf(ChatPage* page, const ImMessage& m) {
        RowState s;
        translationOf(page)->fillRow(m, s);
        return s;
    }
    const ImMessage& msgOf(ChatPage* page, const std::string& id) {
        for (const auto& m : page->messages())
            if (m.clientMsgID() == id) return m;
        // Throwing spares the callers a check for a missing message.
        throw std::runtime_error("no message " + id);
    }

    // With "auto" empty nothing is translated unasked; tests of the automatic rule add the
    // conversation's id.
    Json settings = {{"available", true}, {"draftButton", true}, {"mode", "both"}, {"auto", Json::array()}};
    bool failMessages = false;
    std::string draftVia = "demo";
};

// The two answers differ on purpose: my own text and a captioned picture can be translated on
// request but are not asked for automatically.
TEST_F(TranslateTest, EligibilityAndTheAutomaticRule) {
    settings["auto"] = {"si_alice_bob"};
    start();
    ChatPage* page = openLoaded();
    auto* tr = translationOf(page);
    auto with = [](Json j) { return ImMessage(std::move(j)); };
    Json picture = textFrom("bob", 5);
    // Turned from a text into a picture: the text element goes, and the caption inside "ex" is the
    // only text left to translate.
    picture.erase("textElem");
    picture["contentType"] = 102;
    picture["pictureElem"] = Json::object();
    picture["ex"] = Json{{"caption", "a lake"}}.dump();
    Json sticker = textFrom("bob", 6, "[hello]");
    // The message still has a text, "[hello]"; the sticker mark in "ex" is what rules it out.
    sticker["ex"] = Json{{"sticker", "tuanzi/hello"}}.dump();
    Json sending = textFrom("bob", 7);
    sending["status"] = 1;
    Json noSeq = textFrom("bob", 8);
    noSeq["seq"] = 0;
    Json blank = textFrom("bob", 9, "   ");
    Json voice = textFrom("bob", 10);
    // The text element stays in place, so the refusal has to come from the content type and not
    // from a missing text.
    voice["contentType"] = 103;
    struct Case {
        const char* what;
        Json msg;
        bool can, automatic;
    };
    const std::vector<Case> cases = {
        {"received text", textFrom("bob", 1, "hello"), true, true},
        {"my own text", textFrom("alice", 2, "hi"), true, false},
        {"captioned picture", picture, true, false},
        {"sticker", sticker, false, false},
        {"still sending", sending, false, false},
        {"no seq yet", noSeq, false, false},
        {"blank text", blank, false, false},
        {"voice", voice, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tr->_canTranslate(with(c.msg)), c.can) << c.what;
        EXPECT_EQ(tr->autoRule(with(c.msg)), c.automatic) << c.what;
    }
    // The same text passed as the first case above, so only this flag can make the difference.
    Tr::I().available = false;
    EXPECT_FALSE(tr->_canTranslate(with(textFrom("bob", 1, "hello")))) << "not offered to this user";
}

TEST_F(TranslateTest, AutomaticRowsAreBatchedAndRowsLeavingEarlyAskNothing) {
    settings["auto"] = {"si_alice_bob"};
    start();
    seedHistory(4);
    ChatPage* page = openLoaded();
    // Closed within 250 ms of coming on screen: nothing goes out.
    advance(100);
    // Only 100 of the 250 ms have passed, so the batch is still waiting when its rows go. The 1000
    // ms after it would be ample for a timer left running.
    close(page);
    advance(1000);
    EXPECT_TRUE(askedIDs().empty());

    page = openLoaded();
    advance(250);
    // Bob's messages (odd) on screen; my own are never asked for.
    EXPECT_EQ(askedIDs(), (std::vector<std::string>{"m1", "m3"}));
    // "T:m1" proves that the row got the answer for its own id and not that of m3, which came in
    // the same batch.
    const RowState s = rowOf(page, msgOf(page, "m1"));
    EXPECT_EQ(s.tr.shown, RowTranslation::Shown::done);
    EXPECT_EQ(s.tr.text, "T:m1");
    EXPECT_TRUE(s.tr.fixLink);
    // The same text is not asked again after a rebuild.
    page->list()->refresh();
    // Four times the batch wait: a rebuilt row that asked again would have raised the count above
    // 2.
    advance(1000);
    EXPECT_EQ(askedIDs().size(), 2u);
}

// "auto" is empty here, so each translation in this test comes from a direct call or from the
// retry link.
TEST_F(TranslateTest, EditsOnlyModeHidingAndTheRetryLink) {
    start();
    seedHistory(2);
    ChatPage* page = openLoaded();
    auto* tr = translationOf(page);
    const ImMessage m1 = msgOf(page, "m1");
    failMessages = true;
    await(tr->_translate(m1));
    EXPECT_EQ(rowOf(page, m1).tr.shown, RowTranslation::Shown::failed) << "a manual failure shows the retry link";
    failMessages = false;
    // Goes the way of a click on the link in the row. Nothing is returned to await, hence the wait
    // for the row to reach "done".
    ui::chat::rows::runRowAction(page, nullptr, "m1", ui::chat::RowHit{true, {}, "trRetry", {}});
    ASSERT_TRUE(waitUntil([&] { return rowOf(page, m1).tr.shown == RowTranslation::Shown::done; }));

    // An edited text no longer shows the old translation.
    EXPECT_FALSE(tr->_trOf(msg_rules::withEditedText(m1, "changed")).has_value());

    // "only": the translation takes the text's place, the block keeps the link.
    Tr::I().mode = "only";
    // The mode is applied when a row is filled, so the translation already held is shown the new
    // way without another request. showText is off because the text would otherwise appear twice,
    // in the bubble and in the block.
    RowState only = rowOf(page, m1);
    EXPECT_TRUE(only.hasTrOnly);
    EXPECT_EQ(only.trOnly, "T:m1");
    EXPECT_FALSE(only.tr.showText);
    // In "only" mode the translation stands in for the message, so hiding it has to clear
    // hasTrOnly too, or the row would have no text to show.
    tr->hide(m1);
    only = rowOf(page, m1);
    EXPECT_FALSE(only.hasTrOnly) << "hiding brings the message text back";
    EXPECT_EQ(only.tr.shown, RowTranslation::Shown::none);
}

TEST_F(TranslateTest, CorrectionsAreCutAtTwoHundredAndBlankOnesSendNothing) {
    start();
    seedHistory(2);
    ChatPage* page = openLoaded();
    auto* tr = translationOf(page);
    const ImMessage m1 = msgOf(page, "m1");
    // There must be a translation before it can be corrected.
    await(tr->_translate(m1));
    QString answer;
    auto saved = ui::chat::translate::ChatTranslation::fixDialog();
    // Takes the place of the real dialog and returns whatever "answer" holds at that moment, so
    // one replacement serves both calls.
    ui::chat::translate::ChatTranslation::fixDialog() = [&](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
        co_return answer;
    };
    // Three spaces count as no correction at all, so no request goes out.
    answer = "   ";
    await(tr->_fixTranslation(m1, "T:m1"));
    EXPECT_EQ(requestsTo("/biz/msgs/translate/correct"), 0);
    // 250 characters go in and 200 come out, both in the request and in the block. "y" is a single
    // byte, so the size of the sent string equals its number of characters.
    answer = QString(250, 'y');
    await(tr->_fixTranslation(m1, "T:m1"));
    // The dialog hook is shared by all tests, so it is put back before the ASSERT below, which
    // would leave the test early on a failure.
    ui::chat::translate::ChatTranslation::fixDialog() = saved;
    ASSERT_EQ(requestsTo("/biz/msgs/translate/correct"), 1);
    EXPECT_EQ(backend.server.last().json().value("fix", std::string()).size(), 200u);
    EXPECT_EQ(tr->_trOf(m1)->text, QString(200, 'y')) << "the block shows the correction at once";
}

class DraftTest : public TranslateTest {
protected:
    ChatPage* openDrafting() {
        start();
        ChatPage* page = openLoaded();
        // Drafting starts switched off, so one toggle turns it on.
        draftOf(page)._toggleDraft();
        return page;
    }
    int draftRequests() { return requestsTo("/biz/msgs/translate/draft"); }
    std::string lastSentText() {
        const Json calls = stub().calls("create_text_message");
        return calls.empty() ? std::string() : calls.back()["args"].value("text", std::string());
    }
};

// In time from the first text: "hel" at 0 and "hello" at 400 ms, so the wait of 600 ms ends at
// 1000. At 999 nothing has been asked, at 1000 there is one request, for "hello" alone.
TEST_F(DraftTest, DebounceTrailingSpacesAndTheLanguageChoice) {
    ChatPage* page = openDrafting();
    page->composer()->setText("hel");
    advance(400);
    page->composer()->setText("hello");
    advance(599);
    EXPECT_EQ(draftRequests(), 0) << "typing on restarts the wait";
    advance(1);
    EXPECT_EQ(draftRequests(), 1);
    ASSERT_TRUE(draftOf(page).result().has_value());
    EXPECT_EQ(draftOf(page).result()->text, "D:hello");
    page->composer()->setText("hello   ");
    advance(1000);
    EXPECT_EQ(draftRequests(), 1) << "trailing spaces change nothing";
    draftOf(page).chooseSend("translated");
    advance(1000);
    EXPECT_EQ(draftRequests(), 1) << "the send mode does not translate again";
    // The text is unchanged, so the new language alone has to cause the second request, even
    // though a result for this text is already there.
    draftOf(page).chooseLang("ja");
    advance(600);
    EXPECT_EQ(draftRequests(), 2) << "a new language translates again";
    EXPECT_EQ(backend.server.requests().back().json().value("target", std::string()), "ja");
}

TEST_F(DraftTest, TheBarIsMadeWhenDraftingFirstTurnsOnRightOverTheComposer) {
    start();
    ChatPage* page = openLoaded();
    EXPECT_FALSE(page->findChild<QWidget*>("draft-bar")) << "a chat that never drafts builds no bar";
    draftOf(page)._toggleDraft();
    auto* bar = page->findChild<QWidget*>("draft-bar");
    ASSERT_TRUE(bar);
    // isVisibleTo asks whether the bar would show if the page did, so the check does not depend on
    // the window being on screen.
    EXPECT_TRUE(bar->isVisibleTo(page));
    auto* column = qobject_cast<QBoxLayout*>(page->composerSlot()->layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->indexOf(bar) + 1, column->indexOf(page->composer())) << "right over the composer";
    draftOf(page)._toggleDraft();
    EXPECT_FALSE(bar->isVisibleTo(page));
    draftOf(page)._toggleDraft();
    EXPECT_TRUE(bar->isVisibleTo(page));
    // findChildren also counts hidden widgets, so a second bar made by the last toggle would be
    // found.
    EXPECT_EQ(page->findChildren<QWidget*>("draft-bar").size(), 1) << "turned on again, the same bar shows";
}

TEST_F(DraftTest, ALanguageWhoseScriptNoFontDrawsShowsItsEnglishName) {
    using WS = QFontDatabase::WritingSystem;
    // The list of scripts is passed in, so these checks do not depend on the installed fonts.
    // Without Thai in it "th" falls back to the English name, while "vi" keeps its own because
    // Vietnamese is listed.
    const QList<WS> latinOnly{QFontDatabase::Latin, QFontDatabase::Vietnamese};
    EXPECT_EQ(ui::chat::translate::draftLangLabel("th", latinOnly), "Thai") << "no boxes";
    EXPECT_EQ(ui::chat::translate::draftLangLabel("vi", latinOnly), "Tiếng Việt");
    EXPECT_EQ(ui::chat::translate::draftLangLabel("th", {QFontDatabase::Thai}), "ไทย");
    // The bar itself: every entry readable with this machine's fonts.
    ChatPage* page = openDrafting();
    auto* lang = page->findChild<QComboBox*>("draft-lang");
    ASSERT_TRUE(lang);
    const QList<WS> here = QFontDatabase::writingSystems();
    // Looked up by its code, since the label is the part that varies with the fonts.
    EXPECT_EQ(lang->itemText(lang->findData("th")), here.contains(QFontDatabase::Thai) ? "ไทย" : "Thai");
}

TEST_F(DraftTest, StaleResultsAreIgnoredAndEnterTranslatesAtOnce) {
    ChatPage* page = openDrafting();
    // Switched off while the request runs: its result never shows.
    page->composer()->setText("first");
    // Exactly the debounce, so the request for "first" goes out before drafting is switched off.
    advance(600);
    draftOf(page)._toggleDraft();
    settle();
    EXPECT_FALSE(draftOf(page).result().has_value());
    // busy() must end as well, or the bar would go on waiting for a result that is no longer
    // wanted.
    EXPECT_FALSE(draftOf(page).busy());
    draftOf(page)._toggleDraft();

    // Enter before the debounce: translated at once, both texts sent.
    page->composer()->setText("good night");
    // The clock is not moved after the text is set, so the debounce has not run out; the send
    // itself has to fetch the translation. The expected message holds the typed text first, then
    // its translation on a new line.
    await(ChatPagePeer::sendText(page));
    settle();
    EXPECT_EQ(lastSentText(), "good night\nD:good night");
    // "translated": the translation alone.
    draftOf(page).chooseSend("translated");
    page->composer()->setText("again");
    await(ChatPagePeer::sendText(page));
    settle();
    EXPECT_EQ(lastSentText(), "D:again");
}

TEST_F(DraftTest, TextAlreadyInTheTargetLanguageGoesOnce) {
    // The server still answers "D:bonjour", but marks it as "same". The send must then use the
    // typed text once, although "translated" is chosen and would otherwise send the answer.
    draftVia = "same";
    ChatPage* page = openDrafting();
    draftOf(page).chooseSend("translated");
    replyOf(page).setReplyTo(std::nullopt);
    page->composer()->setText("bonjour");
    await(ChatPagePeer::sendText(page));
    settle();
    EXPECT_EQ(lastSentText(), "bonjour");
}

}  // namespace
}  // namespace fenk::test
