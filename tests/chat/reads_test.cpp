// Marking read while in front, the read report after closing, drafts.
#include "chat_fixture.h"

namespace fenk::test {
namespace {

using ReadsTest = ChatTest;

TEST_F(ReadsTest, TenMessagesWithin300MsGiveOneMarkAndOneReportAt2s) {
    Im& i = start();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    // Both counts are taken once opening has done its own marking and reporting, so the checks
    // below see only what the burst causes.
    advance(2500);  // the mark and report of opening
    const int marks = callCount("mark_conversation_message_as_read");
    const int reports = requestsTo("/biz/msgs/read");

    // The last of the ten messages comes 225 ms after the first, and the loop ends at 250 ms. The
    // mark is counted at 550 ms, and at 2450 ms the report must still be held back.
    for (int n = 0; n < 10; ++n) {
        emit i.newMessages(ImMessage(textFrom("bob", 10 + n)));
        advance(25);
    }
    advance(300);
    EXPECT_EQ(callCount("mark_conversation_message_as_read"), marks + 1);
    advance(1900);
    EXPECT_EQ(requestsTo("/biz/msgs/read"), reports) << "the report waits 2 s after the mark";
    // The page goes away while its report is pending, so the report must not depend on the page
    // staying open.
    close(page);  // the pending report still goes out
    advance(200);
    EXPECT_EQ(requestsTo("/biz/msgs/read"), reports + 1);
    // A long wait shows that closing and the 2 s delay do not each send a report.
    advance(5000);
    EXPECT_EQ(requestsTo("/biz/msgs/read"), reports + 1);
}

TEST_F(ReadsTest, NothingIsMarkedReadWhileAwayOrCovered) {
    Im& i = start();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    advance(2500);
    const int marks = callCount("mark_conversation_message_as_read");

    // Paused has to come last, because the check after the loop relies on the state it leaves
    // behind. The state is part of the message number, so the three messages are distinct.
    for (auto away : {AppLifecycleState::Hidden, AppLifecycleState::Inactive, AppLifecycleState::Paused}) {
        AppLifecycle::I().overrideState(away);
        emit i.newMessages(ImMessage(textFrom("bob", 20 + int(away))));
        advance(400);
        // The baseline is the one from before the loop, so a late mark from an earlier state would
        // fail here too.
        EXPECT_EQ(callCount("mark_conversation_message_as_read"), marks) << toString(away);
    }
    EXPECT_FALSE(i.openConversationID.has_value()) << "paused: notices of this chat show";
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    advance(400);
    // Three messages came in while away, yet coming back gives one mark for the whole
    // conversation.
    EXPECT_EQ(callCount("mark_conversation_message_as_read"), marks + 1) << "coming back marks read";
    EXPECT_EQ(i.openConversationID, QString("si_alice_bob"));

    // A page over the chat covers it.
    nav->push(new ui::Page("Info"));
    // The app is in front again here, so the covering page is the one thing that can hold back the
    // mark.
    settle();
    emit i.newMessages(ImMessage(textFrom("bob", 40)));
    advance(400);
    EXPECT_EQ(callCount("mark_conversation_message_as_read"), marks + 1);
}

TEST_F(ReadsTest, GroupReadCountsTurnIntoDeliveryStates) {
    Im& i = start();
    Json mine = Json::array();
    for (int n = 1; n <= 3; ++n) {
        Json m = textFrom("alice", n);
        m["sessionType"] = 3;
        m["groupID"] = "g1";
        m["recvID"] = "";
        mine.push_back(m);
    }
    ASSERT_EQ(stub().seed({{"groups", {Json{{"groupID", "g1"}, {"groupName", "Team"},
                                            {"members", {Json{{"userID", "alice"}, {"roleLevel", 100}}}}}}},
                           {"messages", mine}}),
              "");
    // Counts are keyed by seq as text, against a total of 5. Seq 1 has 2 of 5 and becomes read,
    // seq 2 has 5 of 5 and becomes allRead, and seq 3 has no count and stays sent. The malformed
    // "x" entry must be skipped without losing the good ones.
    backend.server.replyJson("POST", "/biz/msgs/read-counts",
                             {{"total", 5}, {"counts", {{"1", 2}, {"2", 5}, {"x", "bad"}}}});
    ChatPage* page = open(ImConversation(Json{{"conversationID", "sg_g1"},
                                              {"conversationType", 3},
                                              {"groupID", "g1"},
                                              {"showName", "Team"}}));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    advance(700);  // 600 ms after the page
    ASSERT_EQ(requestsTo("/biz/msgs/read-counts"), 1);
    Json asked;
    for (const auto& r : backend.server.requests())
        if (r.rawPath == "/biz/msgs/read-counts") asked = r.json();
    EXPECT_EQ(asked["seqs"], Json::array({1, 2, 3}));
    using ui::chat::Delivery;
    // Goes from the position in the page's messages to the client id and then to the row's state.
    // A missing row gives none, which fails the comparison instead of dereferencing nothing.
    const auto deliveryOf = [&](size_t i) {
        const auto row = page->list()->stateOf(QString::fromStdString(page->messages()[i].clientMsgID()));
        return row ? row->delivery : Delivery::none;
    };
    EXPECT_EQ(deliveryOf(0), Delivery::read);
    EXPECT_EQ(deliveryOf(1), Delivery::allRead);
    EXPECT_EQ(deliveryOf(2), Delivery::sent);
    advance(8000);
    EXPECT_EQ(requestsTo("/biz/msgs/read-counts"), 2) << "every 8 s in groups";
    (void)i;
}

// One round of opening a chat, typing and closing it. In `saved`, no value means no save call is
// expected, while an empty string means a call that clears the draft.
struct DraftCase {
    const char* what;
    std::string stored;
    QString typed;
    bool ready;
    std::optional<std::string> saved;  // none: nothing stored
};

TEST_F(ReadsTest, DraftRules) {
    const std::vector<DraftCase> cases = {
        {"trimmed word is saved", "", "  word  ", true, "word"},
        {"cleared text clears the stored draft", "old", "", true, ""},
        {"same text after trimming saves nothing", "same", " same ", true, std::nullopt},
        {"offline: kept and stored once ready", "", "typed offline", false, "typed offline"},
    };
    Im& i = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatPage* page = open(bobChat(c.stored));
        EXPECT_EQ(page->composer()->text(), QString::fromStdString(c.stored));
        page->composer()->setText(c.typed);
        // Counted after typing, so a save made by the typing itself would not pass for the one
        // that closing makes.
        const int before = callCount("set_conversation_draft");
        // The session has to go down before the page closes, since closing is what tries to store
        // the draft.
        if (!c.ready) i.ready.set(false);
        close(page);
        if (!c.ready) {
            EXPECT_EQ(callCount("set_conversation_draft"), before) << "not while the session is down";
            // Reopening shows the text that is still waiting.
            ChatPage* again = open(bobChat(c.stored));
            // The conversation passed in still holds the old stored draft, so the waiting text
            // must win over it.
            EXPECT_EQ(again->composer()->text(), c.typed);
            close(again);
            // The save happens when the session is ready again. The page was closed twice in
            // between, yet the count below allows one call.
            i.ready.set(true);
            settle();
        }
        const auto calls = stub().calls("set_conversation_draft");
        if (!c.saved) {
            EXPECT_EQ(int(calls.size()), before);
            continue;
        }
        ASSERT_EQ(int(calls.size()), before + 1);
        EXPECT_EQ(calls.back()["args"]["draftText"], *c.saved);
    }
}

}  // namespace
}  // namespace fenk::test
