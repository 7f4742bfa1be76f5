// The message menu's actions on a real chat screen: the delete dialog and
// what it deletes, revoking, the partial quote, selection mode, clearing,
// forwarding through the conversation picker, and the picker's loads.
#include "chat_fixture.h"

#include "im/kinds/im_message_rules.h"
#include "im/pipeline/group_admins.h"
#include "im/pipeline/pipeline_wiring.h"
#include "services/i18n.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/menu/menu_card.h"
#include "ui/chat/menu/message_entries.h"
#include "ui/chat/selection/pick_bar.h"
#include "ui/kit/completer.h"
#include "ui/kit/overlay.h"
#include "ui/pickers/picker_list.h"
#include "ui/pickers/picker_sheet.h"
#include "ui/pickers/pickers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace fenk::test {
namespace {

using ui::chat::menu::ChatMenu;

// A test opens a chat page, starts one menu action on it, works the dialog by object name and then
// checks the page, the stub or the requests the server received. Dialogs and toasts are looked up
// under nav, because they live in its overlay and not in the page.
class MenuFlowTest : public ChatTest {
protected:
    // The extra messages are seeded before the page opens, so they arrive with its first load like
    // the history m1 to m4. The checks in here are EXPECT, since the ASSERT macros return without
    // a value and this method returns the page. It hands back the page only after the first load
    // has ended, so a test may look up a seeded message right away.
    ChatPage* openWith(const Json& extra = Json::array(), int n = 4) {
        start();
        seedHistory(n);
        if (!extra.empty()) {
            // An empty string from seed means success; any other text would show up in the failure
            // output.
            EXPECT_EQ(stub().seed({{"messages", extra}}), "");
            settle();
        }
        ChatPage* page = open();
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        return page;
    }
    ChatMenu& menu(ChatPage* page) { return *page->frame()->menu(); }
    // Gives the name of the newest toast, or an empty string when none is up, so a wait can poll
    // it before the toast exists.
    QString toast() const {
        const auto shown = nav->overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
    // Returns a copy, so a message taken before an action keeps its old content while the page's
    // own changes. An unknown id gives nullopt; tests dereference the result directly only for
    // messages they have seeded.
    static std::optional<ImMessage> byID(ChatPage* page, const std::string& id) {
        for (const auto& m : page->messages())
            if (m.clientMsgID() == id) return m;
        return std::nullopt;
    }
};

TEST_F(MenuFlowTest, TheCardFadesInGrowingFromTheClickAndTheMouseEndsKeyboardUse) {
    ChatPage* page = openWith();
    const QPoint click = page->mapToGlobal(QPoint(60, 150));
    // Launched and not awaited: the test has to act on the card while the menu is still open.
    launch(page, menu(page)._menu(*byID(page, "m4"), click));
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "message-menu-card") != nullptr; }));
    processEvents();
    auto* card = find<ui::chat::menu::MenuCard>(nav.get(), "message-menu-card");
    ASSERT_TRUE(card);
    QWidget* panel = card->parentWidget();
    ASSERT_TRUE(panel);
    // The animation stands at its start until the test advances the time, so exactly 0 can be
    // expected here.
    EXPECT_EQ(card->openProgress(), 0.0);
    EXPECT_NE(panel->graphicsEffect(), nullptr) << "drawn faded and scaled while it opens";
    // The click lies at the card's top-left corner (room below and right): it grows from there.
    EXPECT_EQ(card->growCorner(), QPointF(0, 0));
    // At half time a linear run would stand at exactly 0.5, so the strict comparison below tells
    // the easing from a linear one.
    advance(ui::chat::menu::MenuCard::kOpenMs / 2);
    EXPECT_GT(card->openProgress(), 0.5) << "ease-out: most of the way at half time";
    EXPECT_LT(card->openProgress(), 1.0);
    // Together with the first half this makes one and a half times kOpenMs. The progress has to
    // stop at 1.0 and not run past it.
    advance(ui::chat::menu::MenuCard::kOpenMs);
    EXPECT_EQ(card->openProgress(), 1.0);
    // The effect is needed only while opening; a fully open card is drawn without it.
    EXPECT_EQ(panel->graphicsEffect(), nullptr);

    // Arrow keys mark keyboard use; the mouse moving over a row ends it, so
    // the more row clicked then opens the page without moving the focus.
    pressKey(card, Qt::Key_Down);
    EXPECT_TRUE(card->keyboardUse());
    auto* more = find<QAbstractButton>(nav.get(), "message-menu-more");
    ASSERT_TRUE(more);
    // No button is held, so this is plain hovering and not a drag or a click.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), more->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the flag can be read on the next line.
    QCoreApplication::sendEvent(more, &move);
    EXPECT_FALSE(card->keyboardUse());
    pressKey(nav.get(), Qt::Key_Escape);
    settle();
}

TEST_F(MenuFlowTest, DeletingOnlyFailedMessagesOffersNoBothAndCallsNoServer) {
    // Number 9 gives the id m9, clear of the seeded m1 to m4.
    Json failed = textFrom("alice", 9);
    // Status 3 marks a failed send, and seq 0 goes with it: the message has no place in the
    // server's history, so there is nothing to delete there.
    failed["status"] = 3;
    failed["seq"] = 0;
    ChatPage* page = openWith(Json::array({failed}));
    ASSERT_TRUE(byID(page, "m9"));
    // Opening the page may have made requests of its own; from here on only those of the delete
    // are counted.
    backend.server.clearRequests();
    launch(page, menu(page)._askDelete({*byID(page, "m9")}));
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(nav.get(), "delete-me") != nullptr; }));
    // The wait above has seen the dialog's other button, so a null here means that the choice is
    // not offered, not that the dialog is still to come.
    EXPECT_EQ(find<QPushButton>(nav.get(), "delete-both"), nullptr);
    EXPECT_EQ(find<QPushButton>(nav.get(), "delete-me")->text(), i18n::t("common.delete"));
    ASSERT_TRUE(click(nav.get(), "delete-me"));
    ASSERT_TRUE(waitUntil([&] { return !byID(page, "m9"); }));
    EXPECT_EQ(requestsTo("/biz/msgs/delete"), 0);
}

TEST_F(MenuFlowTest, AFailedLocalDeleteStillRemovesTheRow) {
    Json failed = textFrom("alice", 9);
    failed["status"] = 3;
    failed["seq"] = 0;
    ChatPage* page = openWith(Json::array({failed}));
    ASSERT_TRUE(byID(page, "m9"));
    // The stub answers the local delete with an error code, while the message itself stays an
    // ordinary failed one.
    stub().script("delete_message_from_local_storage", {{"errCode", 500}, {"errMsg", "disk full"}});
    launch(page, menu(page)._askDelete({*byID(page, "m9")}));
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(nav.get(), "delete-me") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "delete-me"));
    // Waiting for the call first shows that the local delete was really tried; a row removed
    // without trying would stop the test here.
    ASSERT_TRUE(waitUntil([&] { return callCount("delete_message_from_local_storage") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !byID(page, "m9"); })) << "the row goes, the failure is ignored";
    // byID reads the page's messages and hasRow asks the list widget, so the two together show
    // that model and view dropped the message.
    EXPECT_FALSE(page->list()->hasRow("m9"));
}

// The first half deletes m2 along with a message that has no seq and expects nothing to happen.
// The second half deletes m2 and m3, which both have one, and expects a single request.
TEST_F(MenuFlowTest, OneMissingSeqBlocksTheWholeDeleteAndBothGoesToTheServer) {
    ChatPage* page = openWith();
    // Sent, but its seq has not come back and the core does not know it yet.
    Json undelivered = textFrom("alice", 9);
    undelivered["seq"] = 0;
    // This id was never seeded and the message is handed straight to the menu, so looking up its
    // seq keeps finding nothing.
    undelivered["clientMsgID"] = "ghost";
    backend.server.replyJson("POST", "/biz/msgs/delete", Json::object());
    backend.server.clearRequests();
    launch(page, menu(page)._askDelete({*byID(page, "m2"), ImMessage(undelivered)}));
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(nav.get(), "delete-both") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "delete-me"));
    // The seq is looked up again a few times, a moment apart.
    ASSERT_TRUE(waitUntil([&] {
        // Time moves a second per poll; without it the pauses between the lookups would not pass
        // and the toast would not come.
        advance(1000);
        return toast().contains(i18n::t("chat.notDeliveredYet"));
    })) << toast().toStdString();
    EXPECT_TRUE(byID(page, "m2")) << "nothing deleted, not even here";
    // m2 has a seq and could have gone alone. Zero requests show that the seqs are settled for the
    // whole selection before anything is sent.
    EXPECT_EQ(requestsTo("/biz/msgs/delete"), 0);

    launch(page, menu(page)._askDelete({*byID(page, "m2"), *byID(page, "m3")}));
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(nav.get(), "delete-both") != nullptr; }));
    ASSERT_TRUE(click(nav.get(), "delete-both"));
    ASSERT_TRUE(waitUntil([&] { return !byID(page, "m2") && !byID(page, "m3"); }));
    // Exactly one request must exist before the loop runs: with none, the loop would check nothing
    // and the test would still pass.
    ASSERT_EQ(requestsTo("/biz/msgs/delete"), 1);
    for (const auto& r : backend.server.requests())
        if (r.rawPath == "/biz/msgs/delete") {
            EXPECT_EQ(r.json()["both"], true);
            // A seeded message's seq equals its number, so m2 and m3 travel as [2, 3] in one
            // request.
            EXPECT_EQ(r.json()["seqs"], Json({2, 3}));
        }
}

TEST_F(MenuFlowTest, RevokeShowsItsNoticeAtOnceAndEndsEditMode) {
    ChatPage* page = openWith();
    // A copy from before the revoke. The page's own m2 changes its content type below, while this
    // one stays the text that was revoked.
    const ImMessage mine = *byID(page, "m2");
    // Editing starts on the very message about to be revoked; if it went on, the composer would be
    // editing a message that is no longer there.
    editsOf(page)._startEdit(mine);
    ASSERT_TRUE(editsOf(page).editing());
    await(menu(page)._revokeOne(mine));
    // The row stays under its id and turns into type 2101, so the notice stands where the message
    // stood.
    EXPECT_EQ(byID(page, "m2")->contentType(), 2101);
    EXPECT_TRUE(page->listState().revoked.contains("m2"));
    EXPECT_FALSE(editsOf(page).editing());
    // The text is kept by message id outside the row, since the row itself now holds the notice.
    EXPECT_EQ(im->revokedTexts.value("m2"), "message 2") << "a revoked text can be edited again";
}

TEST_F(MenuFlowTest, AnAdminsRevokeOfAnotherMembersMessageOffersNoEditAgain) {
    ChatPage* page = openWith();
    const ImMessage theirs = *byID(page, "m3");
    // A guard for the test itself: if m3 were my own message, the last check would be about the
    // wrong case.
    ASSERT_NE(theirs.sendID(), page->who().me.toStdString());
    // The server allowed it: the revoker holds the group's deleteMessages right.
    stub().script("revoke_message", {{"errCode", 0}});
    await(menu(page)._revokeOne(theirs));
    EXPECT_TRUE(page->listState().revoked.contains("m3"));
    EXPECT_FALSE(im->revokedTexts.contains("m3")) << "only one's own text comes back to edit";
}

// An admin revokes others' messages only when its rights, loaded with the
// chat from the back end, grant deleteMessages; its own stay revocable.
struct RevokeRightsCase {
    // Label printed when the case fails.
    const char* what;
    // The right as the back end reports it for alice.
    bool deleteMessages;
    // Whether bob's message should then offer revoke.
    bool revokeOthers;
};

class RevokeRightsTest : public MenuFlowTest, public ::testing::WithParamInterface<RevokeRightsCase> {
protected:
    // The admin list is one shared instance, so the rights loaded by one case would otherwise be
    // met by the next. The base TearDown comes last, after the list and its fetch are gone.
    void TearDown() override {
        GroupAdmins::setDefaultFetch({});
        GroupAdmins::resetInstance();
        MenuFlowTest::TearDown();
    }
};

// The rights take the whole way here: server reply, admin list, menu context, entries. The reply
// and the group must be in place before the chat opens, because opening it is what loads them.
TEST_P(RevokeRightsTest, RevokeOfOthersFollowsTheAdminRightsLoadedWithTheChat) {
    const RevokeRightsCase c = GetParam();
    start();
    // As start-up wires it: the admin list comes from the signed-in user's back end.
    GroupAdmins::resetInstance();
    // The back end is looked up when it is asked for and not captured now; before sign-in the
    // answer is null.
    pipeline::attachBiz([this]() -> api::BizApi* { return im && im->signedIn() ? &im->biz() : nullptr; });
    // banUsers is true in both cases, so alice is an admin with some right either way and
    // deleteMessages alone makes the difference.
    backend.server.replyJson("GET", "/biz/groups/g1/admins",
                             {{"admins", {{{"userID", "alice"}, {"roleLevel", 60},
                                           {"rights", {{"deleteMessages", c.deleteMessages}, {"banUsers", true}}}}}}});
    ASSERT_EQ(stub().seed({{"groups", {Json{{"groupID", "g1"}, {"groupName", "Team"},
                                            {"members", {Json{{"userID", "alice"}, {"roleLevel", 60}},
                                                         Json{{"userID", "bob"}, {"roleLevel", 20}}}}}}}}),
              "");
    Json messages = Json::array();
    // m1 comes from bob and m2 from alice. The fields set below place them in group g1, with no
    // single receiver.
    for (int n : {1, 2}) {
        Json m = textFrom(n == 1 ? "bob" : "alice", n);
        m["sessionType"] = 3;
        m["groupID"] = "g1";
        m["recvID"] = "";
        messages.push_back(m);
    }
    ASSERT_EQ(stub().seed({{"messages", messages}}), "");
    settle();
    ChatPage* page = open(ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3},
                                              {"groupID", "g1"}, {"showName", "Team"}}));
    // Role and rights arrive separately. Checked too early, revoke could be absent just because
    // the rights are not there yet, and the case without the right would pass for the wrong
    // reason.
    ASSERT_TRUE(waitUntil([&] { return page->groupState().myRole == 60 && GroupAdmins::I().of("g1").has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return byID(page, "m1") && byID(page, "m2"); }));
    // Builds the entries from the menu's own context for the message, so the loaded rights are
    // tested without opening a card.
    const auto offers = [&](const char* id) {
        const ImMessage m = *byID(page, id);
        for (const auto& e : ui::chat::menu::messageEntries(menu(page).contextFor(m), m))
            if (e.key == "revoke") return true;
        return false;
    };
    EXPECT_EQ(offers("m1"), c.revokeOthers) << c.what << ": bob's message";
    EXPECT_TRUE(offers("m2")) << c.what << ": my own, within the window";
}

INSTANTIATE_TEST_SUITE_P(Rights, RevokeRightsTest,
                         ::testing::Values(RevokeRightsCase{"without deleteMessages", false, false},
                                           RevokeRightsCase{"with deleteMessages", true, true}));

TEST_F(MenuFlowTest, ReplyQuotesOnlyTheSelectedPart) {
    ChatPage* page = openWith();
    const ImMessage m = *byID(page, "m1");
    struct Case {
        QString selection, quoted;
    };
    // "sage" is part of "message 1" and is quoted alone. "elsewhere" does not occur in it, as when
    // the selection belongs to another message, so the whole text is quoted; an empty selection
    // gives the whole text too.
    for (const Case& c : {Case{"sage", "sage"}, Case{"elsewhere", "message 1"}, Case{"", "message 1"}}) {
        // Emitted by hand in place of dragging over the text; the reply below works from the last
        // selection reported.
        emit page->list()->textSelectionChanged(c.selection);
        await(menu(page).run("reply", m));
        ASSERT_TRUE(replyOf(page).replyTo());
        EXPECT_EQ(msg_rules::textOf(*replyOf(page).replyTo()), c.quoted)
            << c.selection.toStdString();
    }
}

TEST_F(MenuFlowTest, UnpickingTheLastMessageKeepsSelectionMode) {
    ChatPage* page = openWith();
    // Starting the mode already picks m3. With m1 added next, the order of picking is m3, m1, but
    // pickedInOrder gives m1 first.
    menu(page)._startSelect("m3");
    menu(page)._togglePick("m1");
    EXPECT_EQ(menu(page).pickedInOrder().front().clientMsgID(), "m1") << "list order";
    menu(page)._togglePick("m1");
    // Now both are unpicked. The mode has to survive an empty selection, or a user changing the
    // choice would be thrown out midway.
    menu(page)._togglePick("m3");
    EXPECT_TRUE(menu(page).selecting());
    EXPECT_TRUE(menu(page).picked().isEmpty());
    EXPECT_TRUE(page->list()->picking());
    EXPECT_EQ(need<QLabel>(nav.get(), "pick-count")->text(), i18n::t("chat.picked", {{"n", 0}}));
    // With nothing picked there is nothing to delete, so the button is off although the bar stays.
    EXPECT_FALSE(need<QPushButton>(nav.get(), "pick-delete")->isEnabled());
    EXPECT_FALSE(page->composer()->isVisible());
    // A picked message that burns leaves the picks.
    menu(page)._togglePick("m1");
    // Removing a message from the page must also drop its pick; otherwise a later action would
    // work on a message the page no longer has.
    page->removeMessages({"m1"});
    EXPECT_TRUE(menu(page).picked().isEmpty());
    // Unlike unpicking, cancel ends the mode and brings the composer back.
    ASSERT_TRUE(click(nav.get(), "pick-cancel"));
    EXPECT_FALSE(menu(page).selecting());
    EXPECT_FALSE(page->list()->picking());
    EXPECT_TRUE(page->composer()->isVisible());
}

TEST_F(MenuFlowTest, ClearingForBothIsOfferedOnlyInOneToOneChats) {
    ChatPage* page = openWith();
    launch(page, menu(page)._clearHistory());
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "clear-confirm") != nullptr; }));
    EXPECT_NE(find<QWidget>(nav.get(), "clear-both"), nullptr);
    // Cancelling and settling let the launched action finish before its page is closed.
    ASSERT_TRUE(click(nav.get(), "clear-cancel"));
    settle();
    close(page);

    ChatPage* group = open(ImConversation(Json{{"conversationID", "sg_g1"}, {"conversationType", 3},
                                               {"groupID", "g1"}, {"showName", "Hikers"}}));
    launch(group, menu(group)._clearHistory());
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(nav.get(), "clear-confirm") != nullptr; }));
    // The dialog is known to be up from the wait above, so null means the choice is left out in a
    // group.
    EXPECT_EQ(find<QWidget>(nav.get(), "clear-both"), nullptr);
    ASSERT_TRUE(click(nav.get(), "clear-cancel"));
}

TEST_F(MenuFlowTest, ForwardToThisChatShowsAtOnceAndPrivacyHidesTheAuthor) {
    ChatPage* page = openWith();
    // The server says that the author's name may not be shown in forwards.
    backend.server.replyJson("GET", "/biz/users/forward-name", {{"show", false}});
    // These become the picker's rows in this order: 0 is the open chat with bob, 1 is Carol.
    im->conversations.set({bobChat(), ImConversation(Json{{"conversationID", "si_alice_carol"},
                                                          {"conversationType", 1},
                                                          {"userID", "carol"},
                                                          {"showName", "Carol"}})});
    const size_t before = page->messages().size();
    launch(page, menu(page)._forward(*byID(page, "m1")));
    // Both rows must have loaded, because the test picks them by index.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = find<ui::pickers::PickerSheet>(nav.get(), "pickerSheet");
        return sheet && sheet->items() && sheet->items()->size() == 2;
    }));
    EXPECT_NE(find<QWidget>(nav.get(), "forward-show-author"), nullptr) << "bob's message names its author";
    // Emits what picking the first row would emit; the message then appears in the open page
    // itself.
    emit find<ui::pickers::PickerList>(nav.get(), "pickerList")->activated(0);
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == before + 1; }));
    const ImMessage sent = page->messages().back();
    // ex is stored as JSON text, so the flag is looked for as a piece of that text.
    EXPECT_NE(sent.text("ex").find("\"hidden\":true"), std::string::npos) << sent.text("ex");
    // Clears away the first sheet before the second opens, since both are found by the same object
    // name.
    flushDeletes();

    launch(page, menu(page)._forward(*byID(page, "m2")));
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = find<ui::pickers::PickerSheet>(nav.get(), "pickerSheet");
        return sheet && sheet->items() && sheet->items()->size() == 2;
    }));
    EXPECT_EQ(find<QWidget>(nav.get(), "forward-show-author"), nullptr) << "my own message has no author to name";
    emit find<ui::pickers::PickerList>(nav.get(), "pickerList")->activated(1);
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    // Still one more than at the start: that one is the first forward, and the copy sent to Carol
    // does not show here.
    EXPECT_EQ(page->messages().size(), before + 1) << "another chat only toasts";
}

// A message whose author was hidden upstream is forwarded with the author
// still hidden: neither the forwarder nor anyone else is credited in their place.
TEST_F(MenuFlowTest, AHiddenAuthorStaysHiddenWhenForwardedAgain) {
    ChatPage* page = openWith();
    // The server would let the name be shown, so hiding it can come only from the mark inside the
    // message.
    backend.server.replyJson("GET", "/biz/users/forward-name", {{"show", true}});
    // The picker offers the chat list; the chat with bob is its one chat.
    im->conversations.set({bobChat()});
    const size_t before = page->messages().size();
    ImMessage m = *byID(page, "m1");
    // Set on the copy that is passed to the menu; the page's own m1 is untouched.
    m.set("ex", std::string(R"({"fromUser":{"hidden":true}})"));
    launch(page, menu(page)._forward(m));
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = find<ui::pickers::PickerSheet>(nav.get(), "pickerSheet");
        return sheet && sheet->items() && !sheet->items()->empty();
    }));
    EXPECT_NE(find<QWidget>(nav.get(), "forward-show-author"), nullptr);
    emit find<ui::pickers::PickerList>(nav.get(), "pickerList")->activated(0);
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() == before + 1; }));
    const std::string ex = page->messages().back().text("ex");
    // The brace right after the flag matters: fromUser holds nothing but hidden, so no id or name
    // travels beside it.
    EXPECT_NE(ex.find(R"("fromUser":{"hidden":true})"), std::string::npos) << ex;
    // Searching the whole text also catches a name placed in some other field.
    EXPECT_EQ(ex.find("bob"), std::string::npos) << ex;
}

// Needs no screen: pickableChats is called directly on four chats, one of which has neither a user
// nor a group.
TEST(PickerRules, PickableChats) {
    auto conv = [](const char* id, const char* user, const char* group, const char* name) {
        return ImConversation(Json{{"conversationID", id}, {"userID", user}, {"groupID", group}, {"showName", name}});
    };
    const std::vector<ImConversation> chats = {conv("si_a_b", "b", "", "Joanna"), conv("sg_g", "", "g", "Hikers"),
                                               conv("x", "", "", "Nobody"), conv("si_a_c", "c", "", "Carl")};
    auto ids = [](const std::vector<ImConversation>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.conversationID());
        return out;
    };
    // A query of blanks counts as none. "x" drops out because there is nobody to send to, and the
    // others keep their order.
    EXPECT_EQ(ids(ui::pickers::pickableChats(chats, "  ")), (std::vector<std::string>{"si_a_b", "sg_g", "si_a_c"}));
    // Case is ignored and the match may lie inside the name: Jo-ann-a.
    EXPECT_EQ(ids(ui::pickers::pickableChats(chats, "ANN")), (std::vector<std::string>{"si_a_b"}));
    EXPECT_EQ(ids(ui::pickers::pickableChats(chats, "", [](const ImConversation& c) { return !c.groupID().empty(); })),
              (std::vector<std::string>{"sg_g"}));
    // The hook returns a reference to shared state. It removes the chat with c even though the
    // filter below accepts everything.
    ui::pickers::usPrivateChatHook() = [](const ImConversation& c) { return c.userID() == "c"; };
    EXPECT_EQ(ids(ui::pickers::pickableChats(chats, "", [](const ImConversation&) { return true; })),
              (std::vector<std::string>{"si_a_b", "sg_g"}));
    // Put back to empty, or later tests in this process would lose chats too.
    ui::pickers::usPrivateChatHook() = {};
}

TEST_F(MenuFlowTest, AnOlderSearchNeverReplacesANewerOne) {
    start();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(480, 720);
    nav->show();
    // One completer per load, in the order of the calls, so the test can answer them in an order
    // of its choice.
    std::vector<std::pair<QString, ui::Completer<std::vector<Json>>>> pending;
    ui::pickers::PickerSetup setup;
    setup.emptyText = "none";
    setup.load = [&pending](QString q) {
        pending.emplace_back(q, ui::Completer<std::vector<Json>>());
        return pending.back().second.future();
    };
    setup.tile = [](const Json& j) { return ui::pickers::PickerTile{{}, QString::fromStdString(j.get<std::string>()), {}}; };
    // nav is the parent and so deletes the sheet.
    auto* sheet = new ui::pickers::PickerSheet(std::move(setup), nav.get());
    sheet->field()->setText("jo");
    sheet->field()->setText("joa");
    // Three loads are running at once: the opening one with no query, then "jo" and "joa".
    ASSERT_EQ(pending.size(), 3u);
    pending[2].second.complete({Json("Joanna")});
    settle();
    // The overtaken answers arrive last. "jo" would leave two items and the opening load none, so
    // a size of one below rules out both.
    pending[1].second.complete({Json("Jo"), Json("Joanna")});
    pending[0].second.complete({});
    settle();
    ASSERT_TRUE(sheet->items());
    EXPECT_EQ(sheet->items()->size(), 1u);
    EXPECT_EQ(sheet->query(), "joa");
}

}  // namespace
}  // namespace fenk::test
