// Sending and editing from the chat screen over the stand-in core and the
// local back end: which create call a text takes, send outcomes and resend,
// the edit window, saving and fetching edits, and why a chat takes no input.
#include "chat_fixture.h"

#include "app/chat_wiring.h"
#include "app/people_wiring.h"
#include "im/kinds/caption.h"
#include "util/json_read.h"
#include "im/kinds/kind_hooks.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/mention/mention_sheet.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/kit/lifetime.h"
#include "ui/chats/chats_env.h"
#include "ui/groups/group_info_page.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace fenk::test {
namespace {

using ui::chat::MentionSheet;

class SendTest : public ChatTest {
protected:
    // Group g1: alice with the given role, bob "Ann", carol "Anna".
    ChatPage* openGroup(int aliceRole, Json group = Json::object(), bool aliceMember = true,
                        const std::string& gid = "g1") {
        Json members = Json::array({Json{{"userID", "bob"}, {"nickname", "Ann"}, {"roleLevel", 20}},
                                    Json{{"userID", "carol"}, {"nickname", "Anna"}, {"roleLevel", 20}}});
        // Leaving alice out of the member list is how a case makes her a non-member. Her mute end
        // sits on her own member row, and the default 0 leaves her unmuted.
        if (aliceMember)
            members.push_back(Json{{"userID", "alice"}, {"nickname", "Alice"}, {"roleLevel", aliceRole},
                                   {"muteEndTime", group.value("aliceMuteEnd", int64_t(0))}});
        // The group argument is a set of overrides, not a group record: status and ex go to the
        // group, while aliceMuteEnd is read for alice's row above. Another key would be ignored
        // here.
        Json g = {{"groupID", gid}, {"groupName", "Team"}, {"status", group.value("status", 0)},
                  {"ex", group.value("ex", std::string())}, {"members", members}};
        // EXPECT is used because ASSERT returns without a value and so can't be used in a function
        // that returns a page.
        EXPECT_EQ(stub().seed({{"groups", {g}}}), "");
        ChatPage* page = open(ImConversation(Json{{"conversationID", "sg_" + gid},
                                                  {"conversationType", 3},
                                                  {"groupID", gid},
                                                  {"showName", "Team"}}));
        // The first load has to be over before a test types or counts messages, or it would see a
        // half-filled page.
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        return page;
    }
    // Looks the sheet up afresh on each call and gives null while none is open, so a wait has to
    // test the pointer before it reads the rows.
    MentionSheet* sheet() { return nav ? nav->findChild<MentionSheet*>() : nullptr; }
    // Types "@" and picks the member with this id in the sheet.
    void mention(ChatPage* page, const QString& userID) {
        ui::launch(page, mentionsOf(page)._pick());
        // The rows arrive some time after the sheet opens, so the wait covers both. A failing
        // ASSERT leaves just this helper, and the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->rowIDs().contains(userID); }));
        sheet()->pick(int(sheet()->rowIDs().indexOf(userID)));
        settle();
    }
    // Replaces the whole draft, then runs the page's own send path, which also saves an edit when
    // edit mode is on. The send status may still change after this returns, so tests that need the
    // final status wait for it.
    void sendTyped(ChatPage* page, const QString& text) {
        page->composer()->setText(text);
        await(ChatPagePeer::sendText(page));
        settle();
    }
    // Gives the arguments of the latest call to fn, or a null Json when there was none. Check
    // is_object() first where a missing call is possible.
    Json lastCall(const std::string& fn) {
        const Json calls = stub().calls(fn);
        return calls.empty() ? Json() : calls.back()["args"];
    }
    // Searches by part of the accessible name, on the toast entry itself and on its descendants,
    // since the text may sit on a child widget. An empty text would match any toast.
    bool toastShown(const QString& text) {
        for (QWidget* w : nav->overlay()->entries(ui::Overlay::Layer::Toast)) {
            if (w->accessibleName().contains(text)) return true;
            for (QWidget* c : w->findChildren<QWidget*>())
                if (c->accessibleName().contains(text)) return true;
        }
        return false;
    }
};

TEST_F(SendTest, MentionSheetAndTheCreateCallOfAGroupText) {
    start();
    ChatPage* page = openGroup(100);
    // The draft already ends in "@", and the pick completes that one: "hi @" becomes "hi @Anna ",
    // with a single "@" and a space after the name.
    page->composer()->setText("hi @");
    // Launched, not awaited, because the sheet has to be driven by the lines below while the
    // picker is still running.
    ui::launch(page, mentionsOf(page)._pick());
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->rowIDs().size() == 3; }));
    EXPECT_EQ(sheet()->rowIDs(), (QStringList{"AtAllTag", "bob", "carol"})) << "me left out, everyone first";
    sheet()->search()->setText(" Ann ");
    // "Ann" matches both bob's and carol's nicknames, so the everyone row leaving the list is the
    // sign that the filter has been applied.
    ASSERT_TRUE(waitUntil([&] { return !sheet()->rowIDs().contains("AtAllTag"); }));
    EXPECT_EQ(sheet()->queryText(), "Ann");
    sheet()->search()->setText("");
    // The full list must be back before the pick, because the index counts the rows shown at that
    // moment: 0 is everyone, 1 is bob, 2 is carol.
    ASSERT_TRUE(waitUntil([&] { return sheet()->rowIDs().size() == 3; }));
    sheet()->pick(2);
    settle();
    EXPECT_EQ(page->composer()->text(), "hi @Anna ");
    // Mentions are kept by user ID with the nickname as the value, which lets the send turn
    // "@Anna" in the text back into carol.
    EXPECT_EQ(mentionsOf(page).mentioned().value("carol"), "Anna");

    // Ann and Anna share a prefix: "@Anna" mentions Anna only.
    await(ChatPagePeer::sendText(page));
    settle();
    const Json at = lastCall("create_text_at_message");
    ASSERT_TRUE(at.is_object());
    // Searches the whole argument dump, so bob is caught in whichever field he might turn up.
    EXPECT_EQ(at.dump().find("bob"), std::string::npos);
    EXPECT_NE(at.dump().find("carol"), std::string::npos);
    EXPECT_EQ(page->composer()->text(), "") << "cleared once the message exists";
    // The at-message call yields content type 106, where a plain text is 101.
    EXPECT_EQ(page->messages().back().contentType(), 106);
}

TEST_F(SendTest, EveryoneOnlyForAdminsAndOnce) {
    start();
    const QString everyone = "@" + i18n::t("app.chat.chatPage.everyone");
    // Role 20 is an ordinary member and 60 an admin. Each gets its own group, e20 and e60, so the
    // second turn doesn't open the first one's chat.
    for (int role : {20, 60}) {
        SCOPED_TRACE(role);
        ChatPage* page = openGroup(role, Json::object(), true, "e" + std::to_string(role));
        ui::launch(page, mentionsOf(page)._pick());
        // Two rows is the count both roles reach, bob and carol; the admin has the everyone row as
        // a third.
        ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->rowIDs().size() >= 2; }));
        EXPECT_EQ(sheet()->rowIDs().contains("AtAllTag"), role >= 60);
        // Neither this nor the close picks a member: -1 names no row and the answer is empty. The
        // mention sent below therefore comes from the typed words alone.
        sheet()->pick(-1);
        ui::closeModal(sheet(), std::any{});
        settle();
        // The stub's call list grows over both turns, so the check compares with the count just
        // before the send.
        const int atCalls = int(stub().calls("create_text_at_message").size());
        // The same typed words go out for both roles. For role 20 they stay a plain text of type
        // 101; for role 60 they become an at-message with one tag, although the word stands there
        // twice.
        sendTyped(page, everyone + " and " + everyone);
        if (role < 60) {
            EXPECT_EQ(int(stub().calls("create_text_at_message").size()), atCalls);
                EXPECT_EQ(page->messages().back().contentType(), 101);
        } else {
            EXPECT_EQ(page->messages().back().json()["atTextElem"]["atUserList"], Json::array({"AtAllTag"}))
                << "once";
        }
        close(page);
    }
}

TEST_F(SendTest, ReplyQuotesAndAFailedCreateKeepsTheText) {
    start();
    seedHistory(2);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    sendTyped(page, "   ");
    EXPECT_EQ(stub().calls("create_text_message").size(), 0u) << "blanks send nothing";
    replyOf(page).setReplyTo(page->messages().front());
    // The script makes one create call return null. It is used up by that call, so the second send
    // below succeeds without any change to the stub.
    stub().script("create_quote_message", {{"null", true}});
    sendTyped(page, "  answer  ");
    // The draft comes back exactly as typed, outer spaces included, and the reply stays set, so
    // the user can simply send again.
    EXPECT_EQ(page->composer()->text(), "  answer  ");
    EXPECT_TRUE(replyOf(page).replyTo().has_value());
    // The toast carries an error text that this test doesn't know, so just the first four
    // characters of the message are compared.
    EXPECT_TRUE(toastShown(i18n::t("chat.sendFailedKept", {{"err", ""}}).left(4)));
    sendTyped(page, "  answer  ");
    EXPECT_EQ(lastCall("create_quote_message").value("quoteText", std::string()), "answer") << "trimmed";
    // 114 is the type that the quote call yields. The draft and the reply are cleared now, once
    // the message exists.
    EXPECT_EQ(page->messages().back().contentType(), 114);
    EXPECT_EQ(page->composer()->text(), "");
    EXPECT_FALSE(replyOf(page).replyTo().has_value());
}

TEST_F(SendTest, SendOutcomesAndResend) {
    start();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    sendTyped(page, "one");
    ASSERT_FALSE(page->messages().empty());
    EXPECT_EQ(page->messages().back().status(), imsdk::kMsgSent);
    // A sent message has been given a sequence number above 0.
    EXPECT_GT(page->messages().back().seq(), 0);

    // Here the create call succeeds and the send fails, so unlike a failed create the message
    // stays in the chat, marked as failed.
    stub().script("send_message", {{"errCode", 1302}, {"errMsg", "blocked by peer"}});
    sendTyped(page, "two");
    ImMessage failed = page->messages().back();
    // The client message ID doesn't change when the status does, which makes it a usable key for
    // the failure reason.
    const QString id = QString::fromStdString(failed.clientMsgID());
    ASSERT_TRUE(waitUntil([&] { return page->messages().back().status() == imsdk::kMsgFailed; }));
    EXPECT_TRUE(page->listState().failReasons.value(id).contains("blocked by peer"));

    // Taken again after the wait, so that what is resent carries its failed status and not the
    // state it had right after the create.
    failed = page->messages().back();
    // Launched without waiting, so the next line sees the state before the resend has an outcome.
    ui::launch(page, page->send(failed));
    EXPECT_FALSE(page->listState().failReasons.contains(id)) << "a resend clears the reason at once";
    ASSERT_TRUE(waitUntil([&] { return page->messages().back().status() == imsdk::kMsgSent; }));
}

class EditTest : public SendTest {
protected:
    // Builds a message from alice that is ago milliseconds old by the test clock. extra is merged
    // last and replaces top-level keys whole, so a given ex or contentType wins over the defaults.
    Json mine(int n, qint64 ago, Json extra = Json::object()) {
        Json m = textFrom("alice", n, "text " + std::to_string(n));
        m["sendTime"] = Clock::I().nowMs() - ago;
        m["createTime"] = m["sendTime"];
        m.update(extra);
        return m;
    }
};

TEST_F(EditTest, EditLastPicksTheNewestMessageInsideTheWindow) {
    Im& i = start();
    const qint64 window = 5 * 60'000;
    // With a window of 300 s, m1 is 301 s old and just outside, and m2 is 299 s old and just
    // inside. The newer ones are ruled out by kind or sender: m3 is a sticker, m4 is bob's and m5
    // is view-once.
    Json list = Json::array({mine(1, window + 1000), mine(2, window - 1000),
                             mine(3, 30'000, {{"ex", R"({"sticker":"tuanzi/ok"})"}}),
                             textFrom("bob", 4), mine(5, 20'000, {{"contentType", 102}, {"ex", R"({"once":true})"}})});
    // Index 3 is bob's m4. At 10 s it becomes the newest message of the five, so skipping it can't
    // be put down to its age.
    list[3]["sendTime"] = Clock::I().nowMs() - 10'000;
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    editsOf(page)._editLast();
    ASSERT_TRUE(editsOf(page).editing().has_value());
    EXPECT_EQ(editsOf(page).editing()->clientMsgID(), "m2") << "stickers, view-once and others' skipped";
    EXPECT_EQ(page->composer()->text(), "text 2");

    // Unchanged text: nothing is sent and edit mode ends.
    await(ChatPagePeer::sendText(page));
    EXPECT_FALSE(editsOf(page).editing().has_value());
    EXPECT_EQ(requestsTo("/biz/msgs/edit"), 0);

    // This reply is set after the unchanged save, which must not reach the server at all.
    backend.server.replyJson("POST", "/biz/msgs/edit", {{"editedAt", Clock::I().nowMs()}});
    editsOf(page)._editLast();
    sendTyped(page, "text 2, fixed");
    ASSERT_EQ(requestsTo("/biz/msgs/edit"), 1);
    // The request names the message by its sequence number, 2 for m2, not by its client ID.
    EXPECT_EQ(lastBodyTo("/biz/msgs/edit")["seq"], 2);
    EXPECT_EQ(lastBodyTo("/biz/msgs/edit")["text"], "text 2, fixed");
    EXPECT_FALSE(editsOf(page).editing().has_value());
    // A saved edit lands in two places: the store of edits by client ID, and the message the page
    // shows, m2 at index 1.
    EXPECT_EQ(i.edits.value("m2"), "text 2, fixed");
    EXPECT_EQ(page->messages()[1].json()["textElem"]["content"], "text 2, fixed");

    // A failed save keeps edit mode and the text.
    backend.server.replyJson("POST", "/biz/msgs/edit", {{"error", "the edit window has passed"}}, 403);
    // The sent message can be edited again, since an edit doesn't change its send time and m2 is
    // still inside the window.
    editsOf(page)._editLast();
    sendTyped(page, "again");
    EXPECT_TRUE(editsOf(page).editing().has_value());
    EXPECT_EQ(page->composer()->text(), "again");

    // A further 300 s makes m2 at least 599 s old, and even bob's message, the newest, is then
    // past the window.
    clock.clock.advance(window);
    // The failed save left edit mode on. It has to be ended first, or the last check would see the
    // old edit and not the result of the new try.
    editsOf(page)._stopEditing();
    editsOf(page)._editLast();
    EXPECT_FALSE(editsOf(page).editing().has_value()) << "5 min + 1 s is outside the window";
}

TEST_F(EditTest, ACaptionChangesInItsDialogThroughTheEditRoute) {
    start();
    // The caption shares ex with another key, tag, which shows later that a caption edit rewrites
    // one key and not the whole of ex.
    Json pic = mine(1, 30'000, {{"contentType", 102}, {"ex", R"({"caption":"old view","tag":"kept"})"},
                                {"pictureElem", {{"sourcePicture", {{"width", 40}, {"height", 30}}}}}});
    // The helper built a text message. Without its text part this is a picture alone, whose words
    // live in the caption.
    pic.erase("textElem");
    Json theirs = pic;
    // Bob's copy is equally recent, so it is the sender that must keep it from being picked. Its
    // ex is replaced whole and has no tag.
    theirs.update({{"clientMsgID", "m2"}, {"seq", 2}, {"sendID", "bob"}, {"recvID", "alice"},
                   {"ex", R"({"caption":"their view"})"}});
    ASSERT_EQ(stub().seed({{"messages", Json::array({pic, theirs})}}), "");
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    backend.server.replyJson("POST", "/biz/msgs/edit", {{"editedAt", Clock::I().nowMs()}});
    // Reads the caption from the page on each call, because an edit can replace the message held
    // there.
    auto captionNow = [&] { return caption::captionOf(page->messages()[0].json()); };

    struct Case {
        const char* what;
        bool fromMenu;
        QString typed;
        const char* button;
        int requests;  // edit requests sent so far
        QString shown;
    };
    // The rows build on each other and can't be reordered: the caption goes from "old view" to
    // "new view" to empty, and the request count runs on over the loop as 0, 0, 1, 2.
    const std::vector<Case> cases = {
        {"cancelled", false, "ignored", "caption-edit-cancel", 0, "old view"},
        {"unchanged after trimming", false, " old view ", "caption-edit-save", 0, "old view"},
        {"changed", false, "  new view  ", "caption-edit-save", 1, "new view"},
        {"removed, from the menu", true, "", "caption-edit-save", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = captionNow();
        // The menu entry and the edit-last step must both lead to the same dialog, so the last
        // case goes in through the menu.
        if (c.fromMenu)
            ui::launch(page, page->frame()->menu()->run("edit", page->messages()[0]));
        else
            editsOf(page)._editLast();
        QPlainTextEdit* field = nullptr;
        // The lambda stores the field it finds for use after the wait. Visibility is tested too,
        // as a field may exist before its dialog is shown.
        ASSERT_TRUE(waitUntil([&] { return (field = find<QPlainTextEdit>(nav.get(), "caption-edit-input")) && field->isVisible(); }));
        EXPECT_EQ(field->toPlainText(), before);
        field->setPlainText(c.typed);
        // Closing the dialog may delete the field, which would leave a plain pointer dangling. The
        // QPointer turns null instead, and either deleted or hidden counts as closed.
        QPointer<QPlainTextEdit> shown(field);
        ASSERT_TRUE(click(nav.get(), c.button));
        ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
        // Clears out widgets due for deletion, so the next turn doesn't find the old dialog's
        // field under the same name.
        flushDeletes();
        settle();
        drain();
        EXPECT_EQ(requestsTo("/biz/msgs/edit"), c.requests);
        EXPECT_EQ(captionNow(), c.shown);
        EXPECT_FALSE(editsOf(page).editing().has_value()) << "the composer never enters edit mode for media";
    }
    EXPECT_EQ(lastBodyTo("/biz/msgs/edit")["seq"], 1);
    // Removing a caption is sent as an empty text in an ordinary edit request.
    EXPECT_EQ(lastBodyTo("/biz/msgs/edit")["text"], "");
    EXPECT_EQ(im->edits.value("m1"), "");
    EXPECT_TRUE(kinds::exObject(page->messages()[0].json()).contains("tag")) << "other ex keys stay";

    // An edit made by the other side arrives as a notice and shows at once.
    im->setEdit("m2", "their better view", 1);
    // The edit is stored before the notice goes out, so a listener that reads the store finds the
    // new text.
    emit im->editNotices(EditNotice{"si_alice_bob", "m2", "their better view", 1});
    settle();
    EXPECT_EQ(caption::captionOf(page->messages()[1].json()), "their better view");

    // A refusal keeps the old caption and says why.
    backend.server.replyJson("POST", "/biz/msgs/edit", {{"error", "the edit window has passed"}}, 403);
    // The picture has no caption by now, and the dialog still opens for it, so a removed caption
    // can be written again.
    editsOf(page)._editLast();
    QPlainTextEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = find<QPlainTextEdit>(nav.get(), "caption-edit-input")) && field->isVisible(); }));
    field->setPlainText("too late");
    ASSERT_TRUE(click(nav.get(), "caption-edit-save"));
    EXPECT_TRUE(waitUntil([&] { return toastShown("the edit window has passed"); }));
    // Two requests came from the loop and the third is the refused one, so the refusal did come
    // from the server.
    EXPECT_EQ(requestsTo("/biz/msgs/edit"), 3);
    EXPECT_EQ(captionNow(), "");
}

// An ask for edits that fails after its chat closed touches nothing of the
// chat (the sanitizer build reports a use after free otherwise).
TEST_F(EditTest, AFailedEditsAskAfterTheChatClosedIsDropped) {
    start();
    seedHistory(30);
    int asked = 0;
    // Counts the asks and refuses them, so the failure path runs each time.
    backend.server.on("POST", "/biz/msgs/edits", [&](const backend::HttpRequest&) {
        ++asked;
        return backend::HttpReply::json({{"error", "down"}}, 503);
    });
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    drain();
    // Taken after the drain, so the ask made by opening the chat is already counted and the wait
    // below can't be met by it.
    const int before = asked;
    // Launched and followed at once by the close, so the answer arrives when the page is gone.
    // Awaiting it here would let it finish first.
    ui::launch(page, editsOf(page)._fetchEdits());
    close(page);
    ASSERT_TRUE(waitUntil([&] { return asked > before; }));
    // Gives the failure handling time to run after the close.
    drain();
}

TEST_F(EditTest, EditsAreFetchedInBatchesOfAHundredNewestFirst) {
    Im& i = start();
    Json list = Json::array();
    for (int n = 1; n <= 250; ++n) list.push_back(textFrom("bob", n));
    ASSERT_EQ(stub().seed({{"messages", list}}), "");
    bool reachable = false;
    QList<QStringList> batches;
    backend.server.on("POST", "/biz/msgs/edits", [&](const backend::HttpRequest& r) {
        // Returns before the batch is recorded, so batches holds just the requests answered after
        // reachable is set.
        if (!reachable) return backend::HttpReply::json({{"error", "down"}}, 503);
        QStringList ids;
        const Json body = r.json();
        for (const auto& id : body["clientMsgIDs"]) ids << QString::fromStdString(id.get<std::string>());
        batches << ids;
        Json edits = Json::object(), at = Json::object();
        // The batch with the newest message is the one that carries edits. m250 is stamped now and
        // m249 at 1 ms, on either side of the local time 50 set below.
        if (ids.contains("m250")) {
            edits["m250"] = "newer elsewhere";
            at["m250"] = Clock::I().nowMs();
            edits["m249"] = "older elsewhere";
            at["m249"] = 1;
        }
        return backend::HttpReply::json({{"edits", edits}, {"editedAt", at}});
    });
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    drain();
    EXPECT_EQ(requestsTo("/biz/msgs/edits"), 1) << "unreachable: one request per page load";
    await(ChatPagePeer::loadOlder(page, 210));
    drain();
    // With 250 messages there are three batches to ask for, yet the count rises by one: a failed
    // batch isn't followed by the next.
    EXPECT_EQ(requestsTo("/biz/msgs/edits"), 2);
    ASSERT_EQ(page->messages().size(), 250u);

    // Both local edits are stamped 50. The server's m249 at 1 is older and loses, while its m250,
    // stamped now, is newer and wins.
    i.setEdit("m249", "mine here", 50);
    i.setEdit("m250", "mine here", 50);
    reachable = true;
    await(editsOf(page)._fetchEdits());
    drain();
    // 250 IDs make batches of 100, 100 and 50: m151 to m250, then m51 to m150, then m1 to m50. The
    // batches run from newest to oldest, while inside a batch the newest ID comes last.
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].size(), 100);
    EXPECT_EQ(batches[0].last(), "m250");
    EXPECT_EQ(batches[1].last(), "m150");
    EXPECT_EQ(batches[2].size(), 50);
    EXPECT_EQ(batches[2].first(), "m1");
    EXPECT_EQ(i.edits.value("m250"), "newer elsewhere") << "a newer edit from elsewhere wins";
    EXPECT_EQ(i.edits.value("m249"), "mine here") << "an older one does not";
    EXPECT_EQ(page->messages().back().json()["textElem"]["content"], "newer elsewhere");
}

TEST_F(SendTest, DisabledReasonsInOrder) {
    start();
    // Channel rules come from the app's wiring, as in the running app.
    app::installChatHooks();
    const std::string channel = R"({"channel":true})";
    struct Case {
        const char* what;
        int role;
        Json group;
        bool member;
        const char* key;  // nullptr: the chat takes input
    };
    const qint64 later = Clock::I().nowMs() + 60'000;
    // Several rows hold two reasons at once, so the one shown proves the order: dismissed beats my
    // mute, my mute beats the channel rule, and the channel rule beats a mute of the whole group
    // (status 3).
    const std::vector<Case> cases = {
        {"dismissed", 20, {{"status", 2}, {"aliceMuteEnd", later}}, true, "app.chat.chatPage.groupDismissed"},
        {"not in the group", 20, {{"aliceMuteEnd", later}}, false, "app.chat.chatPage.notInGroup"},
        {"muted before channel rules", 20, {{"aliceMuteEnd", later}, {"ex", channel}}, true, "chat.muteMe"},
        {"channel subscriber", 20, {{"ex", channel}, {"status", 3}}, true, "channels.onlyAdmins"},
        {"all muted, member", 20, {{"status", 3}}, true, "app.chat.chatPage.muteAllOnly"},
        {"all muted, admin writes", 60, {{"status", 3}}, true, nullptr},
        {"an ordinary member", 20, Json::object(), true, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new group ID for each case, d1, d2 and so on, keeps the state of one case out of the
        // next.
        ChatPage* page = openGroup(c.role, c.group, c.member, "d" + std::to_string(++n));
        // A case with a reason waits for it to appear. Where none is due there is nothing to wait
        // for, so it waits until alice's role is known; before that, an empty reason would prove
        // nothing.
        ASSERT_TRUE(waitUntil([&] {
            return c.key ? page->disabledReason().has_value() : page->groupState().myRole > 0;
        }));
        EXPECT_EQ(page->disabledReason(), c.key ? std::optional(i18n::t(c.key)) : std::nullopt);
        // The page's reason must also have reached the composer, which is what the user sees.
        EXPECT_EQ(page->composer()->args().disabledReason, page->disabledReason());
        close(page);
    }
    // The hooks outlive this test, so the ones reset here keep channel rules and the nudge entry
    // out of later tests.
    kinds::KindHooks::I().isChannelEx = nullptr;
    ui::chat::menu::chatMenuExtras().askNudge = nullptr;
    // A one-to-one chat whose peer account takes no replies. Here the reason comes from the
    // conversation itself, with no group behind it.
    ChatPage* notice = open(ImConversation(Json{{"conversationID", "si_alice_fenknotice"},
                                                {"conversationType", 1},
                                                {"userID", "fenknotice"}}));
    EXPECT_EQ(notice->disabledReason(), i18n::t("chat.noticeNoReply"));
}

TEST_F(SendTest, TheComposerOpensAgainWhenMyMuteEnds) {
    start();
    const qint64 end = Clock::I().nowMs() + 60'000;
    ChatPage* page = openGroup(20, {{"aliceMuteEnd", end}});
    ASSERT_TRUE(waitUntil([&] { return page->composer()->args().disabledReason.has_value(); }));
    EXPECT_EQ(page->composer()->args().disabledReason, i18n::t("chat.muteMe"));
    // Moves the clock to exactly the mute's end, where the composer must still be closed.
    advance(60'000);
    EXPECT_TRUE(page->composer()->args().disabledReason.has_value()) << "not before the mute ends";
    // The page reopens a little after the end, by kMuteEndSlackMs; 10 ms more takes the clock past
    // that point. No message or group change comes in, so the page has to do this by itself.
    advance(ChatPage::kMuteEndSlackMs + 10);
    EXPECT_FALSE(page->composer()->args().disabledReason.has_value()) << "without any other event";
}

// The group chat's header: its avatar, like its title, opens the group's
// info page, as the app wires it.
TEST_F(SendTest, TheGroupHeadersAvatarAndTitleOpenTheGroupInfo) {
    start();
    // A reference to the process-wide hook, so the assignment at the end writes into the hook
    // itself. The saved copies are taken before the wiring below replaces both hooks.
    auto& info = ui::chat::frame::ChatFrame::infoPageHook();
    const auto savedInfo = info;
    auto& screens = ui::chats::hooks();
    const auto savedScreens = screens.pageFor;
    app::wirePeopleScreens();
    ChatPage* page = openGroup(20);
    for (const char* part : {"chatHeaderAvatar", "chatHeaderTitle"}) {
        SCOPED_TRACE(part);
        QWidget* at = need<QWidget>(page, part);
        ASSERT_TRUE(at && at->isVisible());
        // A real mouse event at the part's centre goes through the widget's own click handling,
        // not straight to the hook.
        QTest::mouseClick(at, Qt::LeftButton, {}, at->rect().center());
        ASSERT_TRUE(waitUntil([&] { return nav->depth() == 2; })) << "nothing opened";
        auto* group = qobject_cast<ui::groups::GroupInfoPage*>(nav->top());
        EXPECT_NE(group, nullptr);
        nav->pop();
        // The stack must be back at the chat alone, or the wait for depth 2 in the next turn would
        // be met by the page just closed.
        ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
        settle();
    }
    info = savedInfo;
    screens.pageFor = savedScreens;
}

TEST_F(SendTest, ChannelsHideMembershipNoticesThroughTheAppsRules) {
    start();
    app::installChatHooks();
    Json joined = textFrom("bob", 1);
    // Turns a text into a group notice of type 1504, a member joining, with an empty detail
    // object.
    joined["contentType"] = 1504;
    joined["groupID"] = "c1";
    joined["sessionType"] = 3;
    joined["notificationElem"] = {{"detail", "{}"}};
    Json post = textFrom("bob", 2);
    post["groupID"] = "c1";
    post["sessionType"] = 3;
    ASSERT_EQ(stub().seed({{"messages", {joined, post}}}), "");
    ChatPage* page = openGroup(60, {{"ex", R"({"channel":true})"}}, true, "c1");
    // The rule depends on the group's ex, so the wait covers the group's details as well as the
    // messages. Both messages are in the page's data; the join is left out of the list's rows, not
    // out of the load.
    ASSERT_TRUE(waitUntil([&] { return page->groupState().myRole == 60 && page->messages().size() == 2; }));
    settle();
    EXPECT_FALSE(page->list()->hasRow("m1")) << "a member's coming and going is no channel news";
    EXPECT_TRUE(page->list()->hasRow("m2"));
    kinds::KindHooks::I().isChannelEx = nullptr;
    ui::chat::menu::chatMenuExtras().askNudge = nullptr;
}

TEST_F(SendTest, ToolbarLayoutLoadsOncePerUserAndTheServerCopyWins) {
    Im& i = start();
    using ui::ToolbarLayout;
    namespace dt = ui::desktop_toolbar;
    // The record of users already loaded lives as long as the process. Without clearing it, an
    // earlier test that opened a chat as alice would keep this one from asking the server.
    dt::loadedFor().clear();
    dt::desktopToolbar().set(ToolbarLayout::defaults());
    // The local copy differs from both the defaults and the server's layout, so the check below
    // can tell which of the three took effect.
    const ToolbarLayout stored = ToolbarLayout::defaults().moveTo("emoji", true);
    i.store()->setString("desktopToolbar.alice", stored.toJsonText());
    // The server's bar repeats one name and holds one the app doesn't know. Normalizing reduces
    // ["voice", "voice", "nope"] to the same layout as ["voice"].
    backend.server.replyJson("GET", "/biz/me/prefs",
                             {{"desktopToolbar", {{"bar", {"voice", "voice", "nope"}}, {"more", Json::array()}}}});
    ChatPage* page = open();
    drain();
    const ToolbarLayout server = ToolbarLayout::normalize(Json{{"bar", {"voice"}}});
    EXPECT_EQ(dt::desktopToolbar().get(), server);
    EXPECT_EQ(i.store()->getString("desktopToolbar.alice"), server.toJsonText()) << "saved locally";
    close(page);
    // Opening a chat a second time must not load the layout again, so the request count stays at
    // 1.
    open();
    drain();
    EXPECT_EQ(requestsTo("/biz/me/prefs"), 1) << "once per user and process";

    // A failed save keeps the change in effect and stored, with a toast.
    backend.server.replyJson("PUT", "/biz/me/prefs", {{"error", "down"}}, 503);
    // The change is applied and stored locally without depending on the server's answer, so the
    // 503 costs the user a toast and not the layout.
    await(dt::applyToolbar(nav->top(), stored));
    EXPECT_EQ(dt::desktopToolbar().get(), stored);
    EXPECT_EQ(i.store()->getString("desktopToolbar.alice"), stored.toJsonText());
    EXPECT_TRUE(toastShown(i18n::t("composer.desk.saveFailed")));

    backend.server.replyJson("PUT", "/biz/me/prefs", {{"ok", true}});
    // No layout means a reset: the defaults come back, the local copy is emptied and the server is
    // sent an explicit null, not a copy of the defaults.
    await(dt::applyToolbar(nav->top(), std::nullopt));
    EXPECT_EQ(dt::desktopToolbar().get(), ToolbarLayout::defaults());
    EXPECT_EQ(i.store()->getString("desktopToolbar.alice"), "");
    EXPECT_EQ(backend.server.last().json(), (Json{{"desktopToolbar", nullptr}}));
}

}  // namespace
}  // namespace fenk::test
