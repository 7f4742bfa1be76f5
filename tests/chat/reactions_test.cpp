// Reactions in the chat: the tap rules of one message, my tap shown at once
// and rolled back on failure, the periodic query (full or by version, "same",
// the newest 100, ticks dropped while one runs), who may react, and the hover
// button beside a bubble.
#include "chat_fixture.h"

#include "services/i18n.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/chat/reactions/chat_reactions.h"
#include "ui/chat/reactions/hover_react.h"
#include "ui/kit/overlay.h"

#include <QMouseEvent>
#include <QTest>

namespace fenk::test {
namespace {

using ui::chat::reactions::ChatReactions;
using ui::chat::reactions::HoverReact;
using ui::chat::reactions::Reactions;
using ui::chat::reactions::needsFullReactions;
using ui::chat::reactions::reactionSet;

const QString kThumb = QStringLiteral("👍");
const QString kFire = QStringLiteral("🔥");

// Checks both halves of a tap: requestFor() gives the emoji to send, and tapped() gives the new
// state. Moving from 👍 to 🔥 with one of each takes 👍 from 1 to 0, which removes its entry, and
// raises 🔥 from 1 to 2. Tapping my current reaction sends an empty emoji, which means removal.
TEST(ReactionRules, TapsMoveOneReactionPerUser) {
    // The state before the tap, the emoji tapped, the emoji to send and the state expected after
    // it.
    struct Case {
        const char* what;
        Reactions before;
        QString tap;
        QString request;
        Reactions after;
    };
    const std::vector<Case> cases = {
        {"first reaction", {}, kThumb, kThumb, {{{kThumb, 1}}, kThumb}},
        {"joining others", {{{kThumb, 2}}, ""}, kThumb, kThumb, {{{kThumb, 3}}, kThumb}},
        {"my current one again removes it", {{{kThumb, 1}}, kThumb}, kThumb, "", {{}, ""}},
        {"removing leaves the others'", {{{kThumb, 3}}, kThumb}, kThumb, "", {{{kThumb, 2}}, ""}},
        {"moving to another", {{{kThumb, 1}, {kFire, 1}}, kThumb}, kFire, kFire, {{{kFire, 2}}, kFire}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.before.requestFor(c.tap), c.request);
        EXPECT_EQ(c.before.tapped(c.tap), c.after);
    }
}

// Reading the answer tolerates bad values: 1.0 counts as 1, the text "x" is left out of the
// counts, and a number for "mine" becomes an empty text.
TEST(ReactionRules, OnlyTheSetIsShownInItsOrder) {
    const Reactions r = Reactions::fromJson(
        {{"reactions", {{"🔥", 2}, {"👍", 1.0}, {"🦄", 5}, {"❤️", "x"}, {"😂", 0}}}, {"mine", 3}});
    EXPECT_EQ(r.mine, "") << "mine is not a text";
    EXPECT_FALSE(r.counts.contains(QString::fromUtf8("❤️")));
    // 🔥 is written first in the input, yet 👍 comes first here, because the order is that of the
    // reaction set. 😂 with a count of 0 gets no chip.
    const std::vector<std::pair<QString, int>> shown = {{kThumb, 1}, {kFire, 2}};
    EXPECT_EQ(r.shown(), shown) << "the unicorn is counted, never shown";
    EXPECT_TRUE(Reactions::fromJson({{"reactions", {{"🦄", 5}}}}).shown().empty());
    ASSERT_EQ(reactionSet().size(), 10);
    // Counts are keyed by the emoji's exact text, so a heart without the selector would be a
    // different key and would not match.
    EXPECT_EQ(reactionSet()[1], QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F")) << "heart with the variation selector";
}

// A query by version is enough as long as no message that was never asked about stands before the
// newest one that was. The ids run from oldest to newest.
TEST(ReactionRules, FullQueryOnlyForNothingAskedOrAGapBelowTheNewestAsked) {
    struct Case {
        const char* what;
        QStringList ids;
        QSet<QString> asked;
        bool full;
    };
    // With a and b asked, b is the newest asked. In "z, a, b" the unasked z stands before b, so a
    // full query is needed. In "a, b, c" the unasked c comes after b, so it is not. In "b, c"
    // nothing stands before b, and the missing a does not matter.
    const std::vector<Case> cases = {
        {"nothing asked", {"a", "b"}, {}, true},
        {"all asked", {"a", "b"}, {"a", "b"}, false},
        {"new ones after the newest asked", {"a", "b", "c"}, {"a", "b"}, false},
        {"older history came in", {"z", "a", "b"}, {"a", "b"}, true},
        {"asked ones scrolled out", {"b", "c"}, {"a", "b"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(needsFullReactions(c.ids, c.asked), c.full);
    }
}

class ReactionsTest : public ChatTest {
protected:
    // Opens the chat with m1 up to the given number of messages and lets the page's first requests
    // finish, so that each test starts from a quiet state. Answers for the back end have to be set
    // before this call, because the first reactions query goes out during it.
    ChatPage* openWith(int messages) {
        start();
        seedHistory(messages);
        ChatPage* page = open();
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        settle();
        drain();
        return page;
    }
    // Gives the bodies of all requests to this exact path since the test began, oldest first.
    // Nothing is cleared between steps, so the expected sizes below grow from step to step.
    std::vector<Json> bodiesTo(const QByteArray& path) {
        std::vector<Json> out;
        for (const auto& r : backend.server.requests())
            if (r.rawPath == path) out.push_back(r.json());
        return out;
    }
    // Gives a reference into the page's own list, so it should be used at once and not kept while
    // the list can change. An unknown id throws, as there is no message to refer to.
    static const ImMessage& msg(ChatPage* page, const std::string& id) {
        for (const auto& m : page->messages())
            if (m.clientMsgID() == id) return m;
        throw std::runtime_error("no such message");
    }
    // A toast's text may sit on the entry itself or on a widget inside it, so the accessible names
    // of both are searched.
    bool toastShown(const QString& text) {
        for (QWidget* w : nav->overlay()->entries(ui::Overlay::Layer::Toast)) {
            if (w->accessibleName().contains(text)) return true;
            for (QWidget* c : w->findChildren<QWidget*>())
                if (c->accessibleName().contains(text)) return true;
        }
        return false;
    }
};

TEST_F(ReactionsTest, MyTapShowsAtOnceTakesTheAnswerAndRollsBackOnFailure) {
    // The answer says 2 while the local guess after the tap will be 1, so the test can tell the
    // two states apart.
    backend.server.replyJson("POST", "/biz/msgs/reaction", {{"reactions", {{"👍", 2}}}, {"mine", "👍"}});
    ChatPage* page = openWith(3);
    auto* rx = ChatReactions::of(page);
    ASSERT_TRUE(rx);

    ui::launch(page, rx->pickReaction(msg(page, "m2"), kThumb));
    // There is no wait between the tap and this check, so the new state must be set before
    // pickReaction() first pauses for the back end.
    ASSERT_TRUE(rx->reactionsOf("m2"));
    EXPECT_EQ(*rx->reactionsOf("m2"), (Reactions{{{kThumb, 1}}, kThumb})) << "shown before the answer";
    // The count moves from my guess of 1 to the server's 2, which shows that the answer replaces
    // the guess.
    ASSERT_TRUE(waitUntil([&] { return rx->reactionsOf("m2")->counts.value(kThumb) == 2; }));
    const Json sent = bodiesTo("/biz/msgs/reaction").back();
    // The whole body is compared, so a missing or an added field fails the test.
    EXPECT_EQ(sent, Json({{"conversationID", "si_alice_bob"}, {"clientMsgID", "m2"}, {"seq", 2}, {"emoji", "👍"}}));

    // Moving to another fails: the state before the tap comes back, with a toast.
    backend.server.replyJson("POST", "/biz/msgs/reaction", {{"error", "not a member"}}, 403);
    ui::launch(page, rx->pickReaction(msg(page, "m2"), kFire));
    // The failing tap is shown at once as well, before the 403 arrives. Without this check, a tap
    // that did nothing would pass as a rollback.
    EXPECT_EQ(rx->reactionsOf("m2")->mine, kFire);
    ASSERT_TRUE(waitUntil([&] { return rx->reactionsOf("m2")->mine == kThumb; }));
    // The count has to be 2, the last state the server gave, and not the 1 that was guessed at the
    // first tap.
    EXPECT_EQ(*rx->reactionsOf("m2"), (Reactions{{{kThumb, 2}}, kThumb}));
    EXPECT_TRUE(toastShown("not a member"));

    // Tapping my current one removes it: an empty emoji goes out.
    backend.server.replyJson("POST", "/biz/msgs/reaction", {{"reactions", {{"👍", 1}}}, {"mine", ""}});
    ui::launch(page, rx->pickReaction(msg(page, "m2"), kThumb));
    // The third request of the test, after the first tap and the move that failed, so its index
    // below is 2.
    ASSERT_TRUE(waitUntil([&] { return bodiesTo("/biz/msgs/reaction").size() == 3; }));
    EXPECT_EQ(bodiesTo("/biz/msgs/reaction")[2]["emoji"], "");
}

TEST_F(ReactionsTest, RefreshIsFullFirstThenByVersionAndKeepsChipsOnSame) {
    // m2 has only an emoji outside the reaction set, so it should end up with no chips at all.
    backend.server.replyJson("POST", "/biz/msgs/reactions/query",
                             {{"version", "v1"},
                              {"reactions", {{"m3", {{"🔥", 2}}}, {"m2", {{"🦄", 4}}}}},
                              {"mine", {{"m3", "🔥"}}}});
    ChatPage* page = openWith(3);
    auto* rx = ChatReactions::of(page);
    // The period is the base plus a jitter from 0 up to, but not including, kJitterMs.
    EXPECT_GE(rx->periodMs(), ChatReactions::kPeriodMs);
    EXPECT_LT(rx->periodMs(), ChatReactions::kPeriodMs + ChatReactions::kJitterMs);

    // The first page asks in full at once.
    ASSERT_TRUE(waitUntil([&] { return !bodiesTo("/biz/msgs/reactions/query").empty(); }));
    ASSERT_TRUE(waitUntil([&] { return rx->reactionsOf("m3") != nullptr; }));
    const Json first = bodiesTo("/biz/msgs/reactions/query").front();
    // The first query has no version to compare with and also asks for my own reactions. Later
    // queries by version leave mine out.
    EXPECT_EQ(first["mine"], true);
    EXPECT_EQ(first["version"], "");
    EXPECT_EQ(first["clientMsgIDs"], Json({"m1", "m2", "m3"}));
    EXPECT_EQ(*rx->reactionsOf("m3"), (Reactions{{{kFire, 2}}, kFire}));
    // The result is a null pointer and not an empty set, so callers can take null to mean that
    // there is nothing to draw.
    EXPECT_EQ(rx->reactionsOf("m2"), nullptr) << "only reactions outside the set";

    // The next tick sends the version; "same" leaves the chips as they are.
    backend.server.replyJson("POST", "/biz/msgs/reactions/query", {{"version", "v1"}, {"same", true}});
    // The base period plus the whole jitter is longer than the period of any page, so at least one
    // tick falls within this step.
    advance(ChatReactions::kPeriodMs + ChatReactions::kJitterMs);
    const auto bodies = bodiesTo("/biz/msgs/reactions/query");
    // The lower bound allows for more than one query, and the checks below look at the latest.
    ASSERT_GE(bodies.size(), 2u);
    EXPECT_EQ(bodies.back()["version"], "v1");
    EXPECT_EQ(bodies.back()["mine"], false);
    EXPECT_EQ(*rx->reactionsOf("m3"), (Reactions{{{kFire, 2}}, kFire}));

    // A partial answer keeps my own reaction from before; gone counts remove the chips.
    backend.server.replyJson("POST", "/biz/msgs/reactions/query",
                             {{"version", "v2"}, {"reactions", {{"m3", {{"🔥", 3}}}}}});
    advance(ChatReactions::kPeriodMs + ChatReactions::kJitterMs);
    EXPECT_EQ(*rx->reactionsOf("m3"), (Reactions{{{kFire, 3}}, kFire}));
    // The answer lists every message that still has reactions, so m3 loses its chips by not being
    // in it.
    backend.server.replyJson("POST", "/biz/msgs/reactions/query", {{"version", "v3"}, {"reactions", Json::object()}});
    advance(ChatReactions::kPeriodMs + ChatReactions::kJitterMs);
    EXPECT_EQ(rx->reactionsOf("m3"), nullptr);
}

TEST_F(ReactionsTest, TicksAreDroppedWhileOneRunsAndOlderHistoryAsksTheNewest100InFull) {
    // The test does not own these connections, and a QPointer turns null if one is destroyed while
    // it is held.
    std::vector<QPointer<backend::RawConnection>> held;
    // The handler stores the connection and sends no answer, so the query keeps running until the
    // test replies by hand.
    backend.server.onRaw("POST", "/biz/msgs/reactions/query",
                         [&held](backend::RawConnection& c) { held.push_back(&c); });
    start();
    // More than one page of messages, so that older history is left to load later.
    seedHistory(120);
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    auto* rx = ChatReactions::of(page);
    EXPECT_TRUE(rx->busy());
    EXPECT_EQ(held.front()->request().json()["clientMsgIDs"].size(), size_t(ChatPage::kPageSize));

    // The held query keeps the loopback busy: the clock moves without waiting
    // for it, two periods and well inside the client's 30 s reply time-out.
    for (int tick = 0; tick < 2; ++tick) {
        clock.clock.advance(ChatReactions::kPeriodMs + ChatReactions::kJitterMs);
        settle();
    }
    // Two periods have passed with the first query still open. A dropped tick is not made up for
    // later either: the next query comes only with the older history.
    EXPECT_EQ(held.size(), 1u) << "no second query while the first runs";
    // Answers with a version, so the empty version in the next query shows that a full query
    // leaves out a version it already has.
    held.front()->reply(backend::HttpReply::json({{"version", "v1"}, {"reactions", Json::object()}}));
    ASSERT_TRUE(waitUntil([&] { return !rx->busy(); }));

    // Older history below the asked ids: a full query of the newest 100.
    await(ChatPagePeer::loadOlder(page, 100));
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    const Json second = held.back()->request().json();
    ASSERT_EQ(second["clientMsgIDs"].size(), 100u);
    // From m21 to m120 is 120 - 21 + 1 = 100 messages, so the older ones among those loaded are
    // left out.
    EXPECT_EQ(second["clientMsgIDs"].front(), "m21");
    EXPECT_EQ(second["clientMsgIDs"].back(), "m120");
    EXPECT_EQ(second["mine"], true);
    EXPECT_EQ(second["version"], "");
    held.back()->reply(backend::HttpReply::json({{"same", true}}));
    ASSERT_TRUE(waitUntil([&] { return !rx->busy(); }));
    // Later queries get an answer at once instead of being held, so closing the page does not
    // leave one open.
    backend.server.replyJson("POST", "/biz/msgs/reactions/query", {{"same", true}});
    close(page);
}

TEST_F(ReactionsTest, WhoMayReact) {
    ChatPage* page = openWith(2);
    auto* rx = ChatReactions::of(page);
    const Json base = textFrom("bob", 7);
    // Copies the base message and changes one field, so each refused case below differs from the
    // accepted one in a single way.
    auto with = [&](const char* key, Json value) {
        Json m = base;
        m[key] = std::move(value);
        return ImMessage(m);
    };
    struct Case {
        const char* what;
        ImMessage m;
        bool can;
    };
    const std::vector<Case> cases = {
        {"delivered", ImMessage(base), true},
        {"not delivered (seq 0)", with("seq", 0), false},
        {"sending", with("status", 1), false},
        {"failed", with("status", 3), false},
        {"a service line", with("contentType", 1501), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rx->canReact(c.m), c.can);
    }
    // Selection mode as the page's own menu keeps it: the hover button stays away.
    page->frame()->menu()->_startSelect("m1");
    // The same message was accepted above, so only selection mode can be the reason it is refused
    // now.
    EXPECT_FALSE(rx->canReact(ImMessage(base))) << "selection mode";
    page->frame()->menu()->_stopSelect();
    EXPECT_TRUE(rx->canReact(ImMessage(base))) << "after selection mode";
}

TEST_F(ReactionsTest, HoverButtonFadesInBesideTheBubbleAndChipsToggle) {
    backend.server.replyJson("POST", "/biz/msgs/reactions/query",
                             {{"version", "v1"}, {"reactions", {{"m3", {{"👍", 1}}}}}, {"mine", Json::object()}});
    // This answer stays the same for the whole test and always reports 👍 as mine. After the later
    // tap on 🔥, therefore, only the request is checked and not the state.
    backend.server.replyJson("POST", "/biz/msgs/reaction", {{"reactions", {{"👍", 2}}}, {"mine", "👍"}});
    ChatPage* page = openWith(3);
    auto* rx = ChatReactions::of(page);
    auto* hover = HoverReact::of(page);
    ASSERT_TRUE(waitUntil([&] { return rx->reactionsOf("m3") != nullptr; }));
    settle();
    ui::chat::MessageList* list = page->list();
    QWidget* vp = list->viewport();

    // Find bob's newest bubble (m3, on the left) by hit testing along its row.
    QPoint onBubble, onChip, onButton;
    // Finds a point on m3's chip by asking the list what lies there, so the test needs no layout
    // numbers. Row 0 is left out, because (0, 0) would count as a null point.
    for (int y = vp->height() - 1; y > 0 && onChip.isNull(); --y)
        for (int x = 0; x < vp->width(); x += 3) {
            QString key;
            const auto hit = list->hitAt({x, y}, &key);
            if (key != "m3") continue;
            if (hit.action == "react" && onChip.isNull()) onChip = {x, y};
        }
    // Where the bubble and its button are now (a toggled chip may move the row).
    const auto findButton = [&] {
        // Both points are cleared first, since the scan stops as soon as a button point is set and
        // would otherwise keep the old places.
        onBubble = onButton = {};
        for (int y = vp->height() - 1; y > 0 && onButton.isNull(); --y)
            for (int x = 0; x < vp->width(); x += 2) {
                QString key;
                const auto hit = list->hitAt({x, y}, &key);
                if (key != "m3") continue;
                if (hit.onContent && onBubble.isNull()) onBubble = {x, y};
                // Found even before the pointer has been over the bubble, so the hit area does not
                // depend on whether the button is drawn yet.
                if (hit.action == "reactButton") {
                    onButton = {x, y};
                    break;
                }
            }
    };
    findButton();
    ASSERT_FALSE(onChip.isNull());
    ASSERT_FALSE(onBubble.isNull());
    ASSERT_FALSE(onButton.isNull());
    EXPECT_GT(onButton.x(), onBubble.x()) << "others' bubbles get the button on their right";

    QMouseEvent move(QEvent::MouseMove, onBubble, vp->mapToGlobal(onBubble), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    EXPECT_EQ(hover->hovered(), "m3");
    // The bubble is hovered at once, but the opacity starts from 0, because the test clock has not
    // moved since the event.
    EXPECT_EQ(hover->opacityOf("m3"), 0.0);
    advance(HoverReact::kFadeMs);
    EXPECT_EQ(hover->opacityOf("m3"), 1.0) << "shown within 120 ms";
    // Leaving the viewport starts the fade out, which takes the same time as the fade in.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(vp, &leave);
    advance(HoverReact::kFadeMs);
    EXPECT_EQ(hover->opacityOf("m3"), 0.0);

    // A tap on a chip toggles that reaction.
    QTest::mouseClick(vp, Qt::LeftButton, {}, onChip);
    ASSERT_TRUE(waitUntil([&] { return bodiesTo("/biz/msgs/reaction").size() == 1; }));
    EXPECT_EQ(bodiesTo("/biz/msgs/reaction").back()["emoji"], "👍");
    ASSERT_TRUE(waitUntil([&] { return rx->reactionsOf("m3")->mine == kThumb; }));

    // The button opens the reaction menu on the press, my reaction marked.
    settle();
    findButton();
    ASSERT_FALSE(onButton.isNull());
    // The Leave event above took the button away, so the bubble is hovered again and the fade run
    // to its end before the button is pressed.
    QMouseEvent again(QEvent::MouseMove, onBubble, vp->mapToGlobal(onBubble), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &again);
    advance(HoverReact::kFadeMs);
    QTest::mousePress(vp, Qt::LeftButton, {}, onButton);
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<QWidget*>("reactionRow") != nullptr; }));
    QWidget* row = nav->findChild<QWidget*>("reactionRow");
    ASSERT_TRUE(click(row, "react-5"));  // 🔥
    ASSERT_TRUE(waitUntil([&] { return bodiesTo("/biz/msgs/reaction").size() == 2; }));
    EXPECT_EQ(bodiesTo("/biz/msgs/reaction").back()["emoji"], "🔥");

    // While messages are picked (as the page's own menu starts it), the button
    // under the pointer opens nothing and no bubble shows one.
    const auto menuShown = [&] {
        for (QWidget* w : nav->findChildren<QWidget*>("reactionRow"))
            if (w->isVisible()) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return !menuShown(); }));
    settle();
    findButton();
    ASSERT_FALSE(onButton.isNull());
    QMouseEvent onIt(QEvent::MouseMove, onBubble, vp->mapToGlobal(onBubble), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &onIt);
    advance(HoverReact::kFadeMs);
    // Without this check, the empty hover at the end could pass simply because nothing had been
    // hovered in the first place.
    ASSERT_EQ(hover->hovered(), "m3") << "shown before picking starts";
    page->frame()->menu()->_startSelect("m1");
    settle();
    // Pressed where the button was before picking began, the place that opened the menu earlier in
    // this test.
    QTest::mousePress(vp, Qt::LeftButton, {}, onButton);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, onButton);
    settle();
    EXPECT_FALSE(menuShown()) << "a press while picking never reacts";
    QMouseEvent overAgain(QEvent::MouseMove, onBubble, vp->mapToGlobal(onBubble), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &overAgain);
    EXPECT_TRUE(hover->hovered().isEmpty()) << "no button while picking";
    page->frame()->menu()->_stopSelect();
    settle();
    // The two requests are the tap on the chip and the 🔥 from the menu, so the press during
    // selection added none.
    EXPECT_EQ(bodiesTo("/biz/msgs/reaction").size(), 2u) << "nothing sent meanwhile";
}

}  // namespace
}  // namespace fenk::test
