// Revoked messages on an open chat: the notice keeps the message's other
// fields, replies quoting it stop showing its content, and putting a revoked
// text back into the composer leaves any edit in progress.
#include "chat_fixture.h"

#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/quote_rules.h"
#include "ui/chat/rows/row_actions.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chats/chat_rules.h"

#include <QImage>
#include <QPainter>

namespace fenk::test {
namespace {

// Adds a builder for replies that embed a full copy of the quoted message, so a revoke has two
// places to reach: the message and the copies of it.
class RevokeTest : public ChatTest {
protected:
    // Bob's reply (114), message replyN, quoting a message.
    static Json replyQuoting(int replyN, const Json& quoted) {
        Json r = textFrom("bob", replyN);
        // A quote keeps its words in quoteElem.text, so the textElem that textFrom made is
        // removed.
        r.erase("textElem");
        r["contentType"] = 114;
        r["quoteElem"] = {{"text", "about that"}, {"quoteMessage", quoted}};
        return r;
    }
};

// Gives null when the page has no such message. The tests dereference the result directly, so use
// it for ids already known to be loaded.
const ImMessage* byID(const ChatPage* page, const std::string& id) {
    for (const auto& m : page->messages())
        if (m.clientMsgID() == id) return &m;
    return nullptr;
}

TEST_F(RevokeTest, TheNoticeKeepsTheMessagesOtherFields) {
    Im& i = start();
    Json m = textFrom("bob", 1);
    m["senderNickname"] = "Bob";
    m["senderFaceUrl"] = "https://cdn.zolva.test/bob.png";
    m["ex"] = R"({"keep":"me"})";
    m["isRead"] = true;
    // A text message has no need of a customElem; one is set here so that a notice rebuilt from
    // the usual text fields would fail the loop below.
    m["customElem"] = {{"data", "kept"}};
    ASSERT_EQ(stub().seed({{"messages", {m}}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 1; }));
    emit i.revoked(Json{{"clientMsgID", "m1"}, {"revokerID", "bob"}, {"revokerNickname", "Bob"}});
    // Nothing settles between the signal and this read, so the page has to swap in the notice
    // while the signal is being handled.
    const Json& n = page->messages().front().json();
    EXPECT_EQ(n["contentType"], 2101);
    EXPECT_TRUE(n["textElem"].is_null()) << "the content goes";
    for (const char* key : {"senderNickname", "senderFaceUrl", "ex", "isRead", "customElem", "seq", "sendTime"})
        EXPECT_EQ(n[key], m[key]) << key << " stays";
    // The detail is JSON kept as a string inside JSON, hence the second parse. The exact
    // comparison also shows that clientMsgID is not copied into it.
    const Json detail = Json::parse(n["notificationElem"]["detail"].get<std::string>());
    EXPECT_EQ(detail, (Json{{"revokerID", "bob"}, {"revokerNickname", "Bob"}}));
}

TEST_F(RevokeTest, ARevokedQuoteShowsItsNoticeNotItsContent) {
    Im& i = start();
    const Json quoted = textFrom("alice", 2, "the secret plan");
    ASSERT_EQ(stub().seed({{"messages", {textFrom("bob", 1), quoted, replyQuoting(3, quoted)}}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 3; }));
    ASSERT_TRUE(page->list()->stateOf("m3"));
    EXPECT_FALSE(page->list()->stateOf("m3")->quoteRevoked);
    // The signal names m2 alone. The reply m3 still embeds the original text, so its row has to
    // learn about the revoke through the id it quotes.
    emit i.revoked(Json{{"clientMsgID", "m2"}, {"revokerID", "alice"}});
    settle();
    EXPECT_TRUE(page->list()->stateOf("m3")->quoteRevoked);

    // The reply's row is drawn as if it quoted the notice itself.
    ui::chat::rows::RowMedia media;
    ui::chat::rows::BubbleRowPainter painter(&media);
    // Width, viewer and background are fixed, so two pictures differ only through the message or
    // the flag. The height comes from the layout, so a quote that takes a different height also
    // makes them unequal.
    auto draw = [&](const ImMessage& msg, bool revoked) {
        ui::chat::RowState s;
        s.me = "alice";
        s.quoteRevoked = revoked;
        auto layout = painter.layout(msg, s, 480);
        QImage image(480, layout->height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        layout->paint(p, image.rect(), s);
        return image;
    };
    const ImMessage reply = *byID(page, "m3");
    // Built with the same number and the same reply text as m3, so the quoted part is the only
    // difference from the real reply.
    const ImMessage quotingNotice(replyQuoting(
        3, ui::chat::rows::revokeNotice(ImMessage(quoted), std::nullopt, std::nullopt).json()));
    EXPECT_EQ(draw(reply, true), draw(quotingNotice, false));
    // Without this check, a painter that ignored the flag and drew no quoted text at all could
    // pass the comparison above.
    EXPECT_NE(draw(reply, true), draw(reply, false));
}

TEST_F(RevokeTest, ReEditingARevokedTextLeavesEditMode) {
    start();
    seedHistory(4);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == 4; }));
    // Awaited so that m2 is already a notice when the edit of m4 begins; the re-edit then has an
    // edit in progress to end.
    await(page->frame()->menu()->_revokeOne(*byID(page, "m2")));
    editsOf(page)._startEdit(*byID(page, "m4"));
    ASSERT_TRUE(editsOf(page).editing());
    // The hit is made by hand, as if the re-edit link on the notice had been pressed, so the test
    // does not depend on where the link is drawn.
    ui::chat::rows::runRowAction(page, nullptr, "m2", ui::chat::RowHit{true, {}, "reEdit", "m2"});
    EXPECT_FALSE(editsOf(page).editing()) << "Enter would otherwise save the old text into m4";
    // The notice no longer holds the text, so revoking must have kept it somewhere for the
    // composer to get back.
    EXPECT_EQ(page->composer()->text(), "message 2");
}

// The chat list's line for bob's chat, as the list builds it from Im.
QString listLine(Im& i) {
    for (const auto& c : i.conversations.get())
        if (c.conversationID() == "si_alice_bob")
            return chats_tab::rowOf(c, chats_tab::RowContext{.me = QString("alice")}).line;
    // A visible text rather than an empty one, so a missing chat can be told from an empty line
    // when a check fails.
    return "(no row)";
}

TEST_F(RevokeTest, TheChatListShowsTheNoticeAsTheChatDoes) {
    Im& i = start();
    ChatPage* page = open();
    page->composer()->setText("sent by mistake");
    await(ChatPagePeer::sendText(page));
    settle();
    // The list reads Im's conversations, not the page's messages, so it has to catch up with the
    // sent text before the revoke can be seen to change it.
    ASSERT_TRUE(waitUntil([&] { return listLine(i) == "sent by mistake"; })) << listLine(i).toStdString();
    ASSERT_EQ(page->messages().size(), 1u);
    await(page->frame()->menu()->_revokeOne(page->messages().front()));
    settle();
    ASSERT_EQ(page->messages().front().contentType(), 2101);
    EXPECT_NE(listLine(i), "sent by mistake") << "the list keeps the revoked text";
    // The expected line is computed from the notice the page holds, so the list and the chat must
    // word it alike.
    EXPECT_EQ(listLine(i), msg_rules::summaryOf(page->messages().front().json(), QString("alice"), true,
                                                QString("Bob")));
}

}  // namespace
}  // namespace fenk::test
