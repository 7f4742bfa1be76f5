// Bot content in rows: the markup's clicks and room (spoilers before links,
// folded quotes, the meta line's room), payloads drawn as bot content only
// for bots, the keyboard's press rules, and which bot extras a chat shows.
#include "chat_fixture.h"

#include "api/records/bot_payload.h"
#include "im/kinds/im_message_rules.h"
#include "ui/chat/bot/bot_blocks.h"
#include "ui/chat/bot/bot_extras.h"
#include "ui/chat/bot/bot_keyboard_press.h"
#include "ui/chat/bot/bot_message.h"
#include "ui/chat/bot/bot_view_states.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/kit/completer.h"
#include "im/session/im_async.h"
#include "services/i18n.h"

#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/search/chat_search.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QWheelEvent>

namespace fenk::test {
namespace {

using ui::chat::RowHit;
using ui::chat::botui::BotViewStates;
using ui::chat::botui::makeBotText;
namespace botui = ui::chat::botui;

// Offset and length close the record, while callers pass them before the optional link.
BotEntity botEntity(const char* type, int offset, int length, const char* url = "") {
    return BotEntity{type, url, {}, offset, length};
}

BotPayload botPayload(const QString& text, QList<BotEntity> entities = {}) {
    BotPayload p;
    p.text = text;
    p.entities = std::move(entities);
    return p;
}

// The width given to the text and the room kept at the end of its last line for the meta line.
constexpr int kWidth = 300, kTail = 64;

// Spoiler and link cover the same six characters, 4 to 10, so the test shows which of the two gets
// the tap.
TEST(BotMarkup, SpoilerRevealsFirstThenItsLinkOpens) {
    BotViewStates states;
    const auto payload = botPayload("see secret", {botEntity("spoiler", 4, 6), botEntity("text_link", 4, 6, "https://a.test/x")});
    // Measured with the font the block uses, so the point falls inside the word secret whatever
    // font the machine has. The y of 8 is within the first line.
    const qreal x = QFontMetricsF(ui::chat::rows::rowFont(botui::kBotTextPx)).horizontalAdvance("see s");
    const QPoint onSecret(int(x), 8);
    auto hidden = makeBotText(payload, "m1", &states, kWidth, kTail);
    EXPECT_EQ(hidden->hit(onSecret).action, botui::kSpoilerAction);
    EXPECT_EQ(hidden->hit(QPoint(2, 8)).action, "") << "plain text takes no bot action";
    states.reveal("m1");
    // The text is built again after the reveal, with the same payload and states, so the changed
    // state alone turns the spoiler hit into a link hit.
    auto shown = makeBotText(payload, "m1", &states, kWidth, kTail);
    const RowHit hit = shown->hit(onSecret);
    EXPECT_EQ(hit.action, botui::kLinkAction);
    EXPECT_EQ(hit.value, "https://a.test/x");
    EXPECT_FALSE(states.revealed("m2")) << "revealing is per message";
}

TEST(BotMarkup, BareAddressesStayTappableWithoutEntities) {
    const auto payload = botPayload("go https://zolva.app now");
    const qreal x = QFontMetricsF(ui::chat::rows::rowFont(botui::kBotTextPx)).horizontalAdvance("go https://zo");
    // Works without view states too. A bare address is reported in the hit's link field and not as
    // a bot action, unlike the text_link above.
    auto block = makeBotText(payload, "m1", nullptr, kWidth, kTail);
    EXPECT_EQ(block->hit(QPoint(int(x), 8)).link, "https://zolva.app");
}

TEST(BotMarkup, RoomAfterTheLastBlock) {
    // The height of one line, rounded up to whole pixels.
    const int line = int(std::ceil(botui::kBotTextPx * 1.3));
    // One-line quotes: a plain one carries the tail on its line, an
    // expandable one (like code) gets 16 px below instead.
    const auto plain = makeBotText(botPayload("hi", {botEntity("blockquote", 0, 2)}), "m", nullptr, kWidth, kTail);
    const auto folded =
        makeBotText(botPayload("hi", {botEntity("expandable_blockquote", 0, 2)}), "m", nullptr, kWidth, kTail);
    // Both quotes hold the same short line, so the gap is the only difference in height.
    EXPECT_EQ(folded->size().height() - plain->size().height(), botui::kBotLastCodeGap);

    const auto text = makeBotText(botPayload("hi"), "m", nullptr, kWidth, kTail);
    EXPECT_GE(text->size().width(), kTail) << "the tail box follows the last run";
    EXPECT_EQ(text->size().height(), line);
    // A last line that leaves no room for the meta line gets a line of its own.
    const QString full = QString("word ").repeated(200).left(400);
    const auto longText = makeBotText(botPayload(full), "m", nullptr, kWidth, kTail);
    const auto withoutTail = makeBotText(botPayload(full), "m", nullptr, kWidth, 0);
    EXPECT_TRUE(longText->size().height() == withoutTail->size().height() ||
                longText->size().height() == withoutTail->size().height() + line);
}

TEST(BotMarkup, ExpandableQuoteShowsThreeLinesUntilOpened) {
    BotViewStates states;
    const QString text = "one\ntwo\nthree\nfour\nfive";
    const auto payload = botPayload(text, {botEntity("expandable_blockquote", 0, int(text.size()))});
    // Five lines with three shown leaves two hidden, so opening must add two of these steps. The
    // tolerance of 2 px takes up rounding.
    const qreal step = botui::kBotTextPx * 1.3;
    auto closed = makeBotText(payload, "m1", &states, kWidth, kTail);
    const RowHit tap = closed->hit(QPoint(20, 20));
    EXPECT_EQ(tap.action, botui::kQuoteToggleAction);
    // The hit's value is the number by which the states know this quote within the message, so it
    // goes back in just as it came.
    states.toggleExpanded("m1", tap.value.toInt());
    auto open = makeBotText(payload, "m1", &states, kWidth, kTail);
    EXPECT_NEAR(open->size().height() - closed->size().height(), 2 * step, 2.0);
    states.toggleExpanded("m1", tap.value.toInt());
    EXPECT_EQ(makeBotText(payload, "m1", &states, kWidth, kTail)->size(), closed->size());
}

TEST(BotMarkup, PreInsideAQuoteIsInlineCodeNotABlock) {
    // "quote code" quoted whole, "code" also a pre: one quote, no code box.
    const auto payload = botPayload("quote code", {botEntity("blockquote", 0, 10), botEntity("pre", 6, 4)});
    const auto blocks = bot::blocksOf(payload.text, payload.entities);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].kind, BotBlockKind::quote);
    // The last two arguments are the start and the end of the range, not a start and a length.
    const auto runs = bot::runsOf(payload.text, payload.entities, 6, 10);
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_TRUE(runs[0].styles.contains("code"));
    const auto block = makeBotText(payload, "m", nullptr, kWidth, kTail);
    // Three lines is a loose upper bound: one line and the quote's padding stay below it, whatever
    // the exact padding.
    EXPECT_LT(block->size().height(), 3 * botui::kBotTextPx * 1.3) << "one line in a quote box, no code block";
}

// Puts the payload into the message as dumped text. Sender aside, two messages made from one
// payload are the same.
imsdk::ImMessage botMessageFrom(const std::string& sender, const Json& payload) {
    return imsdk::ImMessage(Json{{"clientMsgID", "b1"}, {"sendID", sender}, {"recvID", "alice"},
                                 {"sessionType", 1}, {"contentType", 110}, {"status", 2},
                                 {"customElem", {{"data", payload.dump()}}}});
}

TEST(BotMarkup, OnlyBotsDrawBotContentAndKeyboards) {
    const Json payload = {{"type", "fenk.bot"}, {"text", "press secret"},
                          {"entities", Json::array({{{"type", "spoiler"}, {"offset", 6}, {"length", 6}}})},
                          {"keyboard", Json::array({Json::array({{{"text", "Go"}, {"data", "go"}}})})}};
    ui::chat::rows::RowMedia media;
    // The states are told directly who is a bot, so no back end is asked.
    media.botStates().markBot("echo", true);
    media.botStates().markBot("mallory", false);
    ui::chat::RowState state;
    const qreal x = QFontMetricsF(ui::chat::rows::rowFont(botui::kBotTextPx)).horizontalAdvance("press se");
    // Both senders send the same payload. For echo there is a keyboard and the point hits the
    // spoiler; for mallory there is no keyboard and the same point gives no spoiler action.
    for (const auto& [sender, bot] : {std::pair{"echo", true}, std::pair{"mallory", false}}) {
        SCOPED_TRACE(sender);
        const imsdk::ImMessage m = botMessageFrom(sender, payload);
        ui::chat::rows::BlockEnv env{m, state, &media, "b1", kWidth, false};
        EXPECT_EQ(botui::makeBotMessageKeyboard(env, kWidth) != nullptr, bot);
        const RowHit hit = botui::makeBotMessageContent(env)->hit(QPoint(int(x), 8));
        EXPECT_EQ(hit.action == botui::kSpoilerAction, bot);
    }
}

// A code line far wider than the bubble scrolls sideways inside its box,
// never past its ends; a short one has nothing to scroll.
TEST(BotMarkup, LongCodeScrollsSidewaysWithinItsOverflow) {
    BotViewStates states;
    // 8 + 30 × 15 + 2 makes 460 characters, far wider than the 300 px given to the block.
    const QString longLine = "int x = " + QString("veryLongName + ").repeated(30) + "1;";
    // The 4 extra characters are the line break and the word end, so the pre covers the whole text
    // and there is no plain text after it.
    const auto payload = botPayload(longLine + "\nend", {botEntity("pre", 0, int(longLine.size()) + 4)});
    auto block = makeBotText(payload, "m1", &states, kWidth, kTail);
    const RowHit hit = block->hit(QPoint(40, 30));
    ASSERT_EQ(hit.action, botui::kCodeAction);
    // The value reads start:overflow, where start is the block's offset in the text and overflow
    // is how far it can scroll. The short code below therefore ends in 0.
    const int start = hit.value.section(':', 0, 0).toInt(), overflow = hit.value.section(':', 1, 1).toInt();
    EXPECT_GT(overflow, 1000);
    const auto shortCode = makeBotText(botPayload("ok", {botEntity("pre", 0, 2)}), "m2", &states, kWidth, kTail);
    EXPECT_EQ(shortCode->hit(QPoint(15, 30)).value.section(':', 1, 1), "0");

    // Paints the same block again without rebuilding it, so a different image means that the
    // scroll offset is read while painting.
    auto grab = [&] {
        QImage image(block->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        block->paint(p, QRect(QPoint(0, 0), block->size()), ui::chat::rows::sideColors(false));
        return image;
    };
    const QImage atStart = grab();
    // The result says whether the offset changed. At 0 a step of -30 changes nothing; a step of
    // 100000 is cut to the overflow and does; 10 more at the end again do not.
    EXPECT_FALSE(states.scrollCode("m1", start, -30, overflow)) << "nothing before the start";
    EXPECT_TRUE(states.scrollCode("m1", start, 100000, overflow));
    EXPECT_EQ(states.codeOffset("m1", start), overflow) << "stops at the end of the longest line";
    EXPECT_FALSE(states.scrollCode("m1", start, 10, overflow));
    EXPECT_NE(grab(), atStart) << "the code moved inside its box";
    EXPECT_EQ(states.codeOffset("m2", start), 0) << "per message";
}

// The intro card of a bot nobody has written to yet shows its whole
// description, wrapped inside the card.
TEST(BotIntroCard, ALongDescriptionIsShownWholeInsideTheCard) {
    BotProfile profile;
    // Repeated twice so that it cannot fit on one line of the card.
    profile.description = QString("The local back end's demo bot. It echoes what you write and shows formatted "
                                  "text and buttons. ").repeated(2);
    botui::BotIntro intro(profile, "Echo Bot");
    intro.resize(740, 600);
    // The labels get their final sizes only when the layout has run, which takes a shown widget
    // and a round of events.
    intro.show();
    QCoreApplication::processEvents();
    auto* card = intro.findChild<QWidget*>("botIntroCard");
    ASSERT_NE(card, nullptr);
    for (const char* name : {"botIntroTitle", "botIntroText"}) {
        auto* label = intro.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        // For a wrapped label heightForWidth() is the height its text needs at the present width.
        // A smaller label would lose its last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << ": lines cut off";
        // The label may sit several widgets deep, so its rectangle is moved into the card's
        // coordinates before comparing.
        EXPECT_TRUE(card->rect().contains(QRect(label->mapTo(card, QPoint()), label->size()))) << name;
    }
}

// ---- keyboard presses ----

void botPump() {
    // Several rounds, because an event handled in one round can queue another. For steps that must
    // show no effect there is no condition to wait on, so the tests pump instead.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Everything a key press touches, with the calls written to events in the order they happen. The
// two completers keep the bot's answer and the alert open until the test completes them, so it can
// look at the states in between.
struct BotPressWorld {
    QWidget context;
    BotViewStates states;
    bool shown = true;
    int calls = 0;
    QStringList events;
    ui::Completer<BotCallbackResult> reply;
    ui::Completer<bool> alertClosed;

    // The callbacks capture this world and the states by pointer, so the world must outlive a
    // press that is still waiting.
    botui::BotKeyPress press(BotButton button, QString key = "0:0") {
        botui::BotKeyPress p;
        p.conversationID = "si_a_b";
        p.clientMsgID = "b1";
        p.key = key;
        p.button = std::move(button);
        p.states = &states;
        // Read at the time of the call, so a test can take the keyboard away while an answer is
        // still under way.
        p.shown = [this] { return shown; };
        p.callback = [this](QString, QString, QString data) -> QCoro::Task<BotCallbackResult> {
            // Counted before the wait, so a press shows up even if it is never answered.
            ++calls;
            events << "call:" + data;
            auto waiting = reply.future();
            co_return co_await std::move(waiting);
        };
        p.open = [this](QString url) -> QCoro::Task<> {
            events << "open:" + url;
            co_return;
        };
        p.alert = [this](QString text) -> QCoro::Task<> {
            events << "alert:" + text;
            auto waiting = alertClosed.future();
            co_await std::move(waiting);
            events << "alertClosed";
        };
        return p;
    }
    // Started and left running. The test then decides when the press goes on by completing reply
    // or alertClosed.
    void run(botui::BotKeyPress p) { im_async::spawn(botui::pressBotKey(&context, std::move(p))); }
};

// Follows one press through its stages: call the bot, show the alert, wait until it is closed,
// open the link, and clear the busy mark at the end.
TEST(BotKeyboard, BusyUntilTheAlertClosesThenTheLinkOpens) {
    BotPressWorld w;
    const BotButton button{"Alert", "alert", ""};
    w.run(w.press(button));
    botPump();
    EXPECT_TRUE(w.states.busy("b1", "0:0"));
    EXPECT_FALSE(w.states.busy("b1", "0:1")) << "busy per key";
    // The same key again while the first call is unanswered.
    w.run(w.press(button));
    botPump();
    EXPECT_EQ(w.calls, 1) << "a busy key takes no press";
    // The three fields are the text, the link to open and whether the text is shown as an alert.
    w.reply.complete({"Hello", "https://zolva.app/x", true});
    ASSERT_TRUE(waitUntil([&] { return w.events.contains("alert:Hello"); }));
    EXPECT_TRUE(w.states.busy("b1", "0:0")) << "still busy while the alert is up";
    EXPECT_FALSE(w.events.join(',').contains("open:"));
    w.alertClosed.complete(true);
    ASSERT_TRUE(waitUntil([&] { return !w.states.busy("b1", "0:0"); }));
    // The exact list also proves the order: the link comes after the alert is closed, not along
    // with it.
    EXPECT_EQ(w.events, (QStringList{"call:alert", "alert:Hello", "alertClosed", "open:https://zolva.app/x"}));
}

TEST(BotKeyboard, LateAnswerAndUnsafeLinksDoNothing) {
    BotPressWorld w;
    w.run(w.press({"Go", "go", ""}));
    botPump();
    // Changed between the call and its answer. The answer then brings neither an alert nor a link,
    // but the busy mark must still go, or the key would stay blocked.
    w.shown = false;  // the keyboard left the chat
    w.reply.complete({"Hi", "https://zolva.app/late", true});
    ASSERT_TRUE(waitUntil([&] { return !w.states.busy("b1", "0:0"); }));
    EXPECT_EQ(w.events, QStringList{"call:go"});

    // A link button never asks the bot, even with data; unsafe links stay shut.
    BotPressWorld u;
    // The link decides before the data does: with both set, the link opens and the bot is not
    // called.
    u.run(u.press({"Site", "data-too", "https://zolva.app/"}));
    u.run(u.press({"Bad", "", "javascript:alert(1)"}, "0:1"));
    // Nothing may happen for the second button, so there is no condition to wait for.
    botPump();
    EXPECT_EQ(u.calls, 0);
    EXPECT_EQ(u.events, QStringList{"open:https://zolva.app/"});
    EXPECT_FALSE(u.states.busy("b1", "0:0"));

    // An alert answer with no text shows nothing but still opens its link.
    BotPressWorld e;
    e.run(e.press({"Go", "go", ""}));
    botPump();
    e.reply.complete({"", "https://zolva.app/empty", true});
    ASSERT_TRUE(waitUntil([&] { return !e.states.busy("b1", "0:0"); }));
    EXPECT_EQ(e.events, (QStringList{"call:go", "open:https://zolva.app/empty"}));
}

// The busy ring turns on a timer only while it is painted.
TEST(BotKeyboard, RingTurnsOnlyWhilePainted) {
    // Put in place before the states are made, so that their timer runs on the fake clock.
    ScopedFakeClock clock;
    BotViewStates states;
    int repaints = 0;
    QObject::connect(&states, &BotViewStates::repaint, [&] { ++repaints; });
    states.setBusy("b1", "0:0", true);
    botui::BotKeyboardBlock keyboard({{BotButton{"Go", "go", ""}}}, "b1", &states, kWidth);
    QImage image(keyboard.size(), QImage::Format_ARGB32);
    // A paint does more than draw here: it tells the states that a ring is on screen, which starts
    // the timer and keeps it going.
    auto paint = [&] {
        QPainter p(&image);
        keyboard.paint(p, QRect(QPoint(0, 0), keyboard.size()), ui::chat::rows::sideColors(false));
    };
    EXPECT_FALSE(states.spinning()) << "nothing turns before the ring is on screen";
    paint();
    // Setting the key busy and the first paint may already have asked for repaints, so counting
    // starts over.
    repaints = 0;
    for (int i = 0; i < 3; ++i) {
        // One tick of the ring. It asks for a repaint, and the paint that follows earns the next
        // tick.
        clock.clock.advance(40);
        paint();
    }
    EXPECT_EQ(repaints, 3) << "one repaint per tick while painted";
    // The first of these ticks still finds the paint from the end of the loop and goes on. The
    // second finds none since then and stops the timer.
    clock.clock.advance(40);
    clock.clock.advance(40);
    EXPECT_FALSE(states.spinning()) << "a tick with no ring painted stops the timer";
    const int stopped = repaints;
    // Time enough for ten more ticks, none of which may come.
    clock.clock.advance(400);
    EXPECT_EQ(repaints, stopped);
}

// ---- bot extras ----

TEST(BotExtras, IntroStartBarAndManagerPanel) {
    BotProfile plain;
    plain.name = "Echo";
    BotProfile manager = plain;
    manager.manager = true;
    struct Case {
        const char* what;
        std::optional<BotProfile> bot;
        bool firstLoad, empty, disabled;
        bool intro, startBar, panel;
    };
    // After the name and the bot come three inputs, first load, empty and disabled, and then three
    // results, intro, start bar and panel. A bot is greeted only in a loaded, empty chat. Disabled
    // input keeps the intro but removes the start bar, and for the manager bot the panel takes the
    // bar's place.
    const std::vector<Case> cases = {
        {"not a bot", std::nullopt, false, true, false, false, false, false},
        {"still loading", plain, true, true, false, false, false, false},
        {"a new bot chat", plain, false, true, false, true, true, false},
        {"a bot chat with history", plain, false, false, false, false, false, false},
        {"input disabled", plain, false, true, true, true, false, false},
        {"the manager bot gets the composer", manager, false, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = botui::botChatShown(c.bot, c.firstLoad, c.empty, c.disabled);
        EXPECT_EQ(s.intro, c.intro);
        EXPECT_EQ(s.startBar, c.startBar);
        EXPECT_EQ(s.managerPanel, c.panel);
    }
    // The fifth argument may be left out, as the loop above does. Here it is set on the case that
    // would otherwise show the start bar.
    EXPECT_FALSE(botui::botChatShown(plain, false, true, false, true).startBar)
        << "search or picking has the bottom of the chat";
    BotProfile blank;
    // Blanks and line breaks alone count as no description.
    blank.description = "  \n ";
    EXPECT_EQ(botui::BotIntro::descriptionOf(blank), i18n::t("bot.noDescription"));
}

TEST(BotExtras, CommandMatching) {
    const QList<BotCommand> commands = {{"start", "a"}, {"Stats", "b"}, {"help", "c"}};
    struct Case {
        QString typed;
        std::optional<QStringList> names;
    };
    // No value means that no command is being typed: the slash is missing, or a blank has ended
    // the name. Otherwise the names that begin with the typed part come back in the bot's own
    // order, ignoring case, so /St finds both start and Stats.
    const std::vector<Case> cases = {
        {"/", QStringList{"start", "Stats", "help"}},
        {"/St", QStringList{"start", "Stats"}},
        {"/start now", std::nullopt},
        {"start", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto got = bot::commandMatches(c.typed, commands);
        // Compared first, so that *c.names below is read only when it holds a list.
        ASSERT_EQ(got.has_value(), c.names.has_value());
        if (got) {
            QStringList names;
            for (const BotCommand& b : *got) names << b.command;
            EXPECT_EQ(names, *c.names);
        }
    }
}

}  // namespace
}  // namespace fenk::test

namespace fenk::test {
namespace {

// ---- in a chat screen ----

class BotChatTest : public ChatTest {
protected:
    void botPeer() {
        backend.server.replyJson("GET", "/biz/bots/peer",
                                 {{"bot", true}, {"profile", {{"id", "bob"}, {"name", "Echo Bot"}}}});
    }
    // Goes from the newest request back, so repeated calls give the last body. With no matching
    // request it returns a null value, which fails a comparison with an object.
    Json lastBodyTo(const QByteArray& path) {
        for (auto it = backend.server.requests().rbegin(); it != backend.server.requests().rend(); ++it)
            if (it->rawPath.startsWith(path)) return it->json();
        return {};
    }
};

TEST_F(BotChatTest, StartBarSendsStartThenGivesWayToTheComposer) {
    start();
    // Set before the chat opens, because opening it is what asks about the peer.
    botPeer();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page, "botStartBar") != nullptr; }));
    settle();
    // Start bar and composer share one place, so one is hidden while the other shows.
    EXPECT_FALSE(page->composer()->isVisible());
    ASSERT_TRUE(click(page, "botStart"));
    // The bar sends an ordinary text message. Once it is in the list the chat is no longer empty,
    // and that is what brings the composer.
    ASSERT_TRUE(waitUntil([&] {
        return !page->messages().empty() && msg_rules::textOf(page->messages().back()) == "/start";
    }));
    ASSERT_TRUE(waitUntil([&] { return page->composer()->isVisible(); }));
    // The bar is hidden and not deleted, so it can still be found.
    EXPECT_FALSE(need<QWidget>(page, "botStartBar")->isVisible());
}

TEST_F(BotChatTest, SearchTakesTheStartBarsPlaceUntilItCloses) {
    start();
    botPeer();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page, "botStartBar") != nullptr; }));
    settle();
    // Kept across the search, as the same widget is hidden and shown again.
    auto* bar = need<QWidget>(page, "botStartBar");
    page->frame()->search()->_openSearch();
    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    // Closing the bar must not let the composer through: during the search neither of them shows.
    EXPECT_FALSE(page->composer()->isVisible());
    page->frame()->search()->_closeSearch();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    settle();
    EXPECT_FALSE(page->composer()->isVisible()) << "still no conversation: the start bar is back";
}

TEST_F(BotChatTest, ManagerPanelGivesWayWhileTyping) {
    start();
    backend.server.replyJson("GET", "/biz/bots/peer",
                             {{"bot", true},
                              {"profile", {{"id", "bob"}, {"name", "Bots"}, {"manager", true},
                                           {"commands", {{{"command", "newbot"}, {"description", "Make a bot"}}}}}}});
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page, "botManagerPanel") != nullptr; }));
    settle();
    auto* panel = need<QWidget>(page, "botManagerPanel");
    EXPECT_TRUE(panel->isVisible());
    // The commands tool hides the panel and brings it back; it opens no command list meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        auto* tool = find<QAbstractButton>(page, "composerCommands");
        return tool && tool->isVisible();
    }));
    ASSERT_TRUE(click(page, "composerCommands"));
    EXPECT_FALSE(panel->isVisible()) << "hidden with the commands tool";
    // For a manager bot the tool switches the panel instead of opening the command list.
    EXPECT_TRUE(page->composer()->shownCommands().isEmpty());
    ASSERT_TRUE(click(page, "composerCommands"));
    EXPECT_TRUE(panel->isVisible()) << "shown again";
    page->composer()->setText("hello");
    processEvents();
    EXPECT_FALSE(panel->isVisible()) << "hidden while something is typed";
    page->composer()->setText("  ");
    processEvents();
    EXPECT_TRUE(panel->isVisible()) << "blanks count as nothing";
    page->composer()->clear();
    processEvents();
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(BotChatTest, CodeBlocksScrollSidewaysAndCopyFromTheirMenu) {
    start();
    botPeer();
    // 277 characters on one line, 7 + 20 × 13 + 10, so it cannot fit into the bubble. They are
    // plain ASCII, which makes the byte count used as the pre's length equal to the character
    // count.
    const std::string code = "SELECT " + QString("column_name, ").repeated(20).toStdString() + "id FROM t;";
    Json m = textFrom("bob", 1);
    // Turns the ready-made text message into a custom one, so that its text comes from the payload
    // alone.
    m.erase("textElem");
    m["contentType"] = 110;
    const Json entities = Json::array({{{"type", "pre"}, {"offset", 0}, {"length", code.size()}, {"language", "sql"}}});
    m["customElem"] = {{"data", Json{{"type", "fenk.bot"}, {"text", code}, {"entities", entities}}.dump()}};
    ASSERT_EQ(stub().seed({{"messages", Json::array({m})}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad && !page->messages().empty(); }));
    QWidget* viewport = page->list()->viewport();
    QPoint onCode(-1, -1);
    // Looks for the code box from the top in steps of 4 by 8 pixels, again on each poll in case
    // the rows are not laid out yet. The break leaves the inner loop and the x test ends the outer
    // one. The point is then moved 24 and 12 pixels inwards, away from the edge of the box.
    ASSERT_TRUE(waitUntil([&] {
        for (int y = 0; y < viewport->height() && onCode.x() < 0; y += 4)
            for (int x = 0; x < viewport->width(); x += 8)
                if (page->list()->hitAt({x, y}).action == botui::kCodeAction) {
                    onCode = {x + 24, y + 12};
                    break;
                }
        return onCode.x() >= 0;
    }));
    auto* media = page->findChild<ui::chat::rows::RowMedia*>();
    ASSERT_TRUE(media);
    BotViewStates& codeStates = media->botStates();
    const int startOffset = 0;  // the code block starts the text

    // One notch down with Shift held, which the code box takes as a move to the right.
    QWheelEvent shiftWheel(onCode, viewport->mapToGlobal(onCode), {}, {0, -120}, Qt::NoButton, Qt::ShiftModifier,
                           Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &shiftWheel);
    const int afterWheel = codeStates.codeOffset("m1", startOffset);
    EXPECT_GT(afterWheel, 0) << "shift with the wheel scrolls the code";
    // Read after the wheel, so the later comparison is about the drag alone.
    const int listAt = page->list()->verticalScrollBar()->value();

    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    mouse(QEvent::MouseButtonPress, onCode, Qt::LeftButton);
    // Both moves are measured from the press: 30 and then 90 pixels to the left. The offset must
    // grow by 90 in all, not by 120, so steps may not be added up from the start point.
    mouse(QEvent::MouseMove, onCode - QPoint(30, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, onCode - QPoint(90, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onCode - QPoint(90, 0), Qt::NoButton);
    EXPECT_EQ(codeStates.codeOffset("m1", startOffset), afterWheel + 90) << "a drag moves it with the pointer";
    EXPECT_EQ(page->list()->verticalScrollBar()->value(), listAt) << "the list itself stays put";

    // The same point is still inside the box, since scrolling moved the code and not the box.
    QContextMenuEvent right(QContextMenuEvent::Mouse, onCode, viewport->mapToGlobal(onCode));
    QApplication::sendEvent(viewport, &right);
    settle();
    ASSERT_TRUE(click(nav.get(), "menu_copy"));
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), code) << "just the code";
}

TEST_F(BotChatTest, KeyboardPressAsksTheBackEndForTheBotsMessage) {
    start();
    botPeer();
    backend.server.replyJson("POST", "/biz/bots/callback", {{"text", "Pong!"}});
    // One row with one button, whose key is 0:0.
    const Json keyboard = Json::array({Json::array({{{"text", "Ping"}, {"data", "ping"}}})});
    Json m = textFrom("bob", 1);
    m.erase("textElem");
    m["contentType"] = 110;
    m["customElem"] = {{"data", Json{{"type", "fenk.bot"}, {"text", "Press"}, {"keyboard", keyboard}}.dump()}};
    ASSERT_EQ(stub().seed({{"messages", Json::array({m})}}), "");
    settle();
    ChatPage* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad && !page->messages().empty(); }));
    // Emits the row's signal with a key hit in place of a real click. The hit carries just the key
    // 0:0, so the data ping in the request has to be looked up in the message's keyboard.
    emit page->list()->rowClicked("m1", ui::chat::RowHit{true, {}, botui::kKeyAction, "0:0"});
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/biz/bots/callback") == 1; }));
    EXPECT_EQ(lastBodyTo("/biz/bots/callback"),
              (Json{{"conversationID", "si_alice_bob"}, {"clientMsgID", "m1"}, {"data", "ping"}}));

    // An article card opens the article page.
    backend.server.replyJson("GET", "/biz/articles/a9", {{"author", "bob"}, {"title", "T"}});
    // The row is still the bot message m1. The action and value of the hit decide what opens, here
    // the article a9.
    emit page->list()->rowClicked("m1", ui::chat::RowHit{true, {}, "article", "a9"});
    ASSERT_TRUE(waitUntil([&] { return nav->top() && nav->top()->objectName() == "articlePage"; }));
}

}  // namespace
}  // namespace fenk::test
