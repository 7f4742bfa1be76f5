// The composer on its own: the key table, the toolbar layout rules, the
// text rules and the widget's behaviour with real widgets offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "api/origin.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"
#include "ui/composer/composer_keys.h"
#include "ui/composer/composer_text.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/composer/toolbar_layout.h"

namespace fenk::ui {
namespace {

using composer_keys::ComposerKey;
using composer_keys::KeyFlags;

// The mapping needs no widget. Enter with Shift, Alt or Ctrl breaks the line, but with Meta it is
// left to the field. Up edits just in an empty field without Shift. Paste wants Ctrl without Shift
// or Alt, and Meta does not disturb it. While the input method composes, the keys tried here give
// none.
TEST(ComposerKeys, KeyTable) {
    struct Case {
        const char* what;
        int key;
        KeyFlags flags;
        ComposerKey expected;
    };
    // C++20 wants designators in the order of the struct's fields, so a new case must keep it:
    // .alt before .ctrl, .ctrl before .shift, .empty before .shift.
    const std::vector<Case> cases = {
        {"Enter sends", Qt::Key_Return, {}, ComposerKey::send},
        {"keypad Enter sends", Qt::Key_Enter, {}, ComposerKey::send},
        {"Shift+Enter", Qt::Key_Return, {.shift = true}, ComposerKey::newline},
        {"Alt+Enter", Qt::Key_Return, {.alt = true}, ComposerKey::newline},
        {"Ctrl+Enter", Qt::Key_Enter, {.ctrl = true}, ComposerKey::newline},
        {"Windows+Enter is the field's", Qt::Key_Return, {.meta = true}, ComposerKey::none},
        {"Enter while the input method composes", Qt::Key_Return, {.composing = true}, ComposerKey::none},
        {"Escape while composing", Qt::Key_Escape, {.composing = true}, ComposerKey::none},
        {"Up in an empty field", Qt::Key_Up, {.empty = true}, ComposerKey::editLast},
        {"Up in a field with a blank", Qt::Key_Up, {}, ComposerKey::none},
        {"Shift+Up in an empty field", Qt::Key_Up, {.empty = true, .shift = true}, ComposerKey::none},
        {"Up while composing", Qt::Key_Up, {.composing = true, .empty = true}, ComposerKey::none},
        {"Escape", Qt::Key_Escape, {}, ComposerKey::cancel},
        {"Ctrl+Escape", Qt::Key_Escape, {.ctrl = true}, ComposerKey::none},
        {"Ctrl+V", Qt::Key_V, {.ctrl = true}, ComposerKey::paste},
        {"Ctrl+Meta+V", Qt::Key_V, {.ctrl = true, .meta = true}, ComposerKey::paste},
        {"Ctrl+Shift+V", Qt::Key_V, {.ctrl = true, .shift = true}, ComposerKey::none},
        {"Ctrl+Alt+V", Qt::Key_V, {.alt = true, .ctrl = true}, ComposerKey::none},
        {"V alone", Qt::Key_V, {}, ComposerKey::none},
        {"a letter", Qt::Key_A, {}, ComposerKey::none},
    };
    for (const Case& c : cases) EXPECT_EQ(composer_keys::composerKeyFor(c.key, c.flags), c.expected) << c.what;
}

// The first place a tool is found in wins. In the first case the bar keeps voice and emoji and
// loses the second voice and x; more loses emoji, which the bar has, and keeps camera. The missing
// tools are then added at the end, media to translate in the bar and location to once in more.
TEST(ToolbarLayout, NormalisationRepairsStoredLayouts) {
    const QStringList defaultMore = {"camera", "location", "contact", "article", "favorite", "once"};
    struct Case {
        const char* what;
        Json value;
        QStringList bar, more;
    };
    // A value that is no object, or a bar that is no list, gives the full defaults. The empty bar
    // in the last case survives because more names all thirteen tools: none is missing, so none is
    // put back.
    const std::vector<Case> cases = {
        {"repeats, unknown names and a tool in both lists",
         Json::parse(R"({"bar": ["voice", "emoji", "voice", "x"], "more": ["emoji", "camera"]})"),
         {"voice", "emoji", "media", "file", "screenshot", "schedule", "translate"},
         defaultMore},
        {"an array", Json::array({"emoji"}), ToolbarLayout::defaultBar(), defaultMore},
        {"a number", Json(5), ToolbarLayout::defaultBar(), defaultMore},
        {"a text", Json("bar"), ToolbarLayout::defaultBar(), defaultMore},
        {"a bar that is no list", Json::parse(R"({"bar": 5})"), ToolbarLayout::defaultBar(), defaultMore},
        {"an empty bar stays empty",
         Json::parse(R"({"bar": [], "more": ["emoji", "media", "file", "screenshot", "voice", "schedule",
                     "translate", "camera", "location", "contact", "article", "favorite", "once"]})"),
         {},
         ToolbarLayout::allTools()},
    };
    for (const Case& c : cases) {
        const ToolbarLayout l = ToolbarLayout::normalize(c.value);
        EXPECT_EQ(l.bar, c.bar) << c.what;
        EXPECT_EQ(l.more, c.more) << c.what;
    }
    // The JSON form round-trips, "bar" first; empty or broken text decodes to nothing.
    const ToolbarLayout d = ToolbarLayout::defaults();
    EXPECT_TRUE(d.toJsonText().startsWith(R"({"bar":["emoji")"));
    EXPECT_EQ(desktop_toolbar::decodeToolbar(d.toJsonText()), d);
    EXPECT_EQ(desktop_toolbar::decodeToolbar(""), std::nullopt);
    EXPECT_EQ(desktop_toolbar::decodeToolbar("{not json"), std::nullopt);
    // The brackets balance, so this is valid JSON nested 200 deep. It is refused like broken text,
    // whereas the plain array in the cases above is turned into the defaults.
    EXPECT_EQ(desktop_toolbar::decodeToolbar(QString(200, '[') + QString(200, ']')), std::nullopt);
}

// reorder() and moveTo() return a changed copy, so d serves as the start for each check. An index
// outside the list is held to its ends: 99 puts once last, and -3 means 0, where emoji already is.
TEST(ToolbarLayout, ReorderAndMove) {
    const ToolbarLayout d = ToolbarLayout::defaults();
    EXPECT_EQ(d.reorder("voice", 0).bar.mid(0, 2), (QStringList{"voice", "emoji"}));
    EXPECT_EQ(d.reorder("once", 99).more.last(), "once");
    EXPECT_EQ(d.reorder("emoji", -3).bar, d.bar) << "held within the list";
    const ToolbarLayout moved = d.moveTo("emoji", true);
    EXPECT_EQ(moved.more.last(), "emoji");
    EXPECT_FALSE(moved.bar.contains("emoji"));
    ToolbarLayout empty = d;
    // Walks the bar of d, since empty is replaced in each round. The check after the loop makes
    // sure that a bar the user has emptied is still empty after being stored and read back.
    for (const QString& t : d.bar) empty = empty.moveTo(t, true);
    EXPECT_TRUE(empty.bar.isEmpty());
    EXPECT_EQ(ToolbarLayout::normalize(empty.toJson()), empty);
}

// deleteBefore() removes the grapheme that ends at the caret and returns the caret's new place,
// both in UTF-16 units. An end of -1 means the end of the text, 99 is held to the length, and 0
// removes nothing. With the family between a and b, the caret goes from 1 + size back to 1.
TEST(ComposerText, DeletesWholeGraphemes) {
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // thumbs up, skin tone
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    struct Case {
        QString text;
        int end;
        QString result;
        int caret;
    };
    const std::vector<Case> cases = {
        {"ab" + thumbs, -1, "ab", 2},
        {"a" + family + "b", 1 + int(family.size()), "ab", 1},
        {QString::fromUtf8("e\xCC\x81x"), 2, "x", 0},  // e with a combining accent
        {"abc", 0, "abc", 0},
        {"", -1, "", 0},
        {"abc", 99, "ab", 2},
    };
    for (const Case& c : cases) {
        const auto out = composer_text::deleteBefore(c.text, c.end);
        EXPECT_EQ(out.text, c.result) << c.text.toStdString();
        EXPECT_EQ(out.caret, c.caret) << c.text.toStdString();
    }
}

// The list opens on a text starting with a slash and matches by prefix in either case, so /ST
// finds start and Stats; a blank after the word closes it. The last argument overrides this: its
// text hides the list while the field holds that same text, and its flag opens the list on an
// empty field.
TEST(ComposerText, ShownCommands) {
    const QList<BotCommand> cmds = {{"start", "Start"}, {"Stats", "Numbers"}, {"help", "Help"}};
    using composer_text::CommandState;
    EXPECT_EQ(composer_text::shownCommands(cmds, true, "/", {}).size(), 3);
    EXPECT_EQ(composer_text::shownCommands(cmds, true, "/ST", {}),
              (QList<BotCommand>{{"start", "Start"}, {"Stats", "Numbers"}}));
    EXPECT_TRUE(composer_text::shownCommands(cmds, true, "/st x", {}).isEmpty());
    EXPECT_TRUE(composer_text::shownCommands(cmds, true, "/", {false, QString("/")}).isEmpty());
    EXPECT_TRUE(composer_text::shownCommands(cmds, false, "/", {}).isEmpty());
    EXPECT_EQ(composer_text::shownCommands(cmds, true, "", {true, {}}).size(), 3);
    EXPECT_TRUE(composer_text::shownCommands(cmds, true, "hello", {}).isEmpty());
}

// The widget, with counters for every callback.
class ComposerWidget : public ::testing::Test {
protected:
    void SetUp() override {
        composer = std::make_unique<Composer>();
        composer->resize(560, 200);
        composer->show();
        // The callback counts and does not clear the field, and the composer does not clear it
        // either, so the text is still there after a send.
        args.onSend = [this] { ++sends; };
        args.onEditLast = [this] { ++editLasts; };
        args.onCancelEdit = [this] { ++cancelEdits; };
        args.onCancelReply = [this] { ++cancelReplies; };
        args.onMention = [this] { ++mentions; };
        args.onCommand = [this](QString c) { commands << c; };
        composer->setArgs(args);
        test::processEvents();
    }
    // Goes straight to the field, so the test does not depend on which widget has the focus.
    // repeat marks the press as one from a key held down.
    void key(int k, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, k, mods, QString(), repeat);
        QApplication::sendEvent(composer->field(), &e);
    }
    // Sends one event per UTF-16 unit with key code 0 and the character as its text, so the key
    // table finds nothing to act on and the field takes it as typing.
    void type(const QString& text) {
        for (QChar ch : text) {
            QKeyEvent e(QEvent::KeyPress, 0, {}, QString(ch));
            QApplication::sendEvent(composer->field(), &e);
        }
    }
    ScopedFakeClock clock;
    std::unique_ptr<Composer> composer;
    ComposerArgs args;
    int sends = 0, editLasts = 0, cancelEdits = 0, cancelReplies = 0, mentions = 0;
    QStringList commands;
};

// The button and Enter go by the trimmed text, Up by the raw one: a single blank cannot be sent,
// yet the field is not empty, so Up does not edit the last message. The two sends come from one
// press and one repeat on the same " a", to which Shift+Enter then adds the line break.
TEST_F(ComposerWidget, SendFollowsTheTrimmedText) {
    auto* send = composer->findChild<QPushButton*>("composerSend");
    type(" ");
    EXPECT_FALSE(send->isEnabled());
    key(Qt::Key_Return);
    EXPECT_EQ(sends, 0) << "a blank text sends nothing";
    key(Qt::Key_Up);
    EXPECT_EQ(editLasts, 0) << "Up with a blank in the field";
    type("a");
    EXPECT_TRUE(send->isEnabled());
    key(Qt::Key_Return);
    key(Qt::Key_Return, {}, true);
    EXPECT_EQ(sends, 2) << "a held Enter sends again";
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(composer->text(), " a\n");
    composer->clear();
    key(Qt::Key_Up);
    EXPECT_EQ(editLasts, 1);
}

TEST_F(ComposerWidget, EnterDuringAnInputMethodCompositionDoesNotSend) {
    type("ni");
    // An event with preedit text and no commit string leaves the composition open: the sign is
    // shown at the caret but is not yet part of the text. The event with the commit string and no
    // preedit ends it, and Enter sends again.
    QInputMethodEvent composing(QStringLiteral("你"), {});
    QApplication::sendEvent(composer->field(), &composing);
    key(Qt::Key_Return);
    EXPECT_EQ(sends, 0) << "the input method keeps Enter";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(composer->field(), &commit);
    key(Qt::Key_Return);
    EXPECT_EQ(sends, 1);
}

// The picker is called for an at sign that arrives as a single typed unit; "@Ann" comes in one
// piece and does not count. The last part checks that typing the sign with no callback set does
// not try to call one.
TEST_F(ComposerWidget, AtTypedCallsTheMentionPickerOnce) {
    type("hi @");
    EXPECT_EQ(mentions, 1);
    composer->field()->insertAtCaret("@Ann");
    EXPECT_EQ(mentions, 1) << "a paste of several units is no typed at sign";
    args.onMention = nullptr;
    composer->setArgs(args);
    type("@");
    EXPECT_EQ(mentions, 1) << "no picker outside groups";
}

// One Escape undoes one thing, the edit before the reply. The composer just reports it: editing
// and replyTo stay set until the args change, so the test resets them as the owner would. onKey()
// returns whether the key was taken.
TEST_F(ComposerWidget, EscapeCancelsEditThenReplyElsePassesOn) {
    Json msg{{"clientMsgID", "m1"}, {"contentType", 101}, {"textElem", {{"content", "old"}}}};
    args.editing = imsdk::ImMessage(msg);
    args.replyTo = imsdk::ImMessage(msg);
    composer->setArgs(args);
    // The temporary event lives to the end of the full expression, so it is still valid during the
    // call.
    EXPECT_TRUE(composer->onKey(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier).get()));
    EXPECT_EQ(cancelEdits, 1);
    EXPECT_EQ(cancelReplies, 0);
    args.editing.reset();
    composer->setArgs(args);
    key(Qt::Key_Escape);
    EXPECT_EQ(cancelReplies, 1);
    args.replyTo.reset();
    composer->setArgs(args);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(composer->onKey(&esc)) << "nothing under way: the window handles it";
}

TEST_F(ComposerWidget, ReplyBarNamesMeAsYouAndShowsTheRepliedPicture) {
    // Picture addresses must be the back end's; nothing listens on this one.
    struct ScopedOrigin {
        // Tied to scope, so the origin is reset even when an ASSERT in the loop leaves the test
        // early.
        ScopedOrigin() { api::Origin::set(QUrl("http://127.0.0.1:9")); }
        ~ScopedOrigin() { api::Origin::reset(); }
    } origin;
    const std::string base = "http://127.0.0.1:9/files/";
    struct Case {
        const char* what;
        Json message;
        QString name;
        bool thumb;
    };
    // The name is "you" when sendID equals myUserID, else the nickname, and with no nickname the
    // sendID, as u2 for the file. The thumbnail shows for a picture or a video whose address
    // belongs to the origin set above; the same kind of message with another host gets none.
    const std::vector<Case> cases = {
        {"my text", {{"clientMsgID", "m1"}, {"sendID", "me"}, {"senderNickname", "Ann"}, {"contentType", 101},
                     {"textElem", {{"content", "hi"}}}},
         i18n::t("im.serviceText.you"), false},
        {"a peer's picture", {{"clientMsgID", "m2"}, {"sendID", "u2"}, {"senderNickname", "Bob"},
                              {"contentType", 102},
                              {"pictureElem", {{"snapshotPicture", {{"url", base + "s.jpg"}}}}}},
         "Bob", true},
        {"a peer's video", {{"clientMsgID", "m3"}, {"sendID", "u2"}, {"senderNickname", "Bob"}, {"contentType", 104},
                            {"videoElem", {{"snapshotUrl", base + "v.jpg"}}}},
         "Bob", true},
        {"a picture from elsewhere", {{"clientMsgID", "m4"}, {"sendID", "u2"}, {"senderNickname", "Bob"},
                                      {"contentType", 102},
                                      {"pictureElem", {{"snapshotPicture", {{"url", "https://evil.test/x.jpg"}}}}}},
         "Bob", false},
        {"a file", {{"clientMsgID", "m5"}, {"sendID", "u2"}, {"contentType", 105},
                    {"fileElem", {{"fileName", "a.pdf"}}}},
         "u2", false},
    };
    args.myUserID = "me";
    // The cases share one composer, so the bar must also let go of what it showed before: the
    // fourth case hides the thumbnail that the third one had shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        args.replyTo = imsdk::ImMessage(c.message);
        composer->setArgs(args);
        auto* bar = test::find(composer.get(), "composerReplyBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        bool named = false;
        for (auto* label : bar->findChildren<QLabel*>()) named = named || label->text() == c.name;
        EXPECT_TRUE(named) << "the bar names " << c.name.toStdString();
        auto* thumb = bar->findChild<QWidget*>("quote-thumb");
        // The thumbnail widget has to exist in each case, also for a text or a file; just its
        // visibility differs.
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->isVisible(), c.thumb);
    }
    args.replyTo.reset();
    composer->setArgs(args);
}

// Each tool depends on what stands behind it: onAttach brings media, file and five tools under
// more, startRecording brings voice, burnOffered brings once, and onScreenshot brings screenshot.
// Each setArgs() works the lists out again, so a changed extension shows after the next call.
TEST_F(ComposerWidget, ToolsNeedTheirPieceAndVoiceHidesWhileEditing) {
    EXPECT_TRUE(composer->barTools().isEmpty()) << "no tool is offered without its piece";
    args.onAttach = [](QString) {};
    composer->setArgs(args);
    EXPECT_EQ(composer->barTools(), (QStringList{"media", "file"}));
    EXPECT_EQ(composer->moreTools(), (QStringList{"camera", "location", "contact", "article", "favorite"}));
    args.burnOffered = true;
    composerExtensions().startRecording = [](Composer&) {};
    composer->setArgs(args);
    EXPECT_TRUE(composer->barTools().contains("voice"));
    EXPECT_TRUE(composer->moreTools().contains("once"));
    args.editing = imsdk::ImMessage(Json{{"clientMsgID", "m1"}, {"contentType", 101}});
    composer->setArgs(args);
    // Voice must be gone from both lists: editing takes it away and does not move it from the bar
    // to more.
    EXPECT_FALSE(composer->barTools().contains("voice"));
    EXPECT_FALSE(composer->moreTools().contains("voice"));
    args.onScreenshot = [] {};
    composer->setArgs(args);
    EXPECT_TRUE(composer->barTools().contains("screenshot"));
    EXPECT_NE(composer->findChild<QWidget*>("tool_screenshotOptions"), nullptr) << "with its options button";
    // The extensions are global and this fixture has no TearDown() to empty them. The EXPECTs
    // above do not leave the test, so this line is reached even when one fails.
    composerExtensions() = {};
}

// While the list is open it takes Up, Down, Enter and Escape ahead of their usual meaning, so
// editLasts and sends stay 0. The index starts at 0 and wraps both ways over three rows: Up gives
// 2, Down 0, Down again 1, which is help.
TEST_F(ComposerWidget, CommandListKeys) {
    args.commands = {{"start", "Start"}, {"help", "Help"}, {"stats", "Numbers"}};
    composer->setArgs(args);
    type("/");
    ASSERT_EQ(composer->shownCommands().size(), 3);
    key(Qt::Key_Up);
    EXPECT_EQ(composer->commandIndex(), 2) << "Up on the first row wraps to the last";
    key(Qt::Key_Down);
    EXPECT_EQ(composer->commandIndex(), 0);
    EXPECT_EQ(editLasts, 0);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    // By now the pick has emptied the text and closed the list, so this repeat has nothing to pick
    // and nothing to send.
    key(Qt::Key_Return, {}, true);
    EXPECT_EQ(commands, QStringList{"/help"}) << "a held Enter picks once";
    EXPECT_EQ(composer->text(), "");
    EXPECT_EQ(sends, 0);
    type("/s");
    EXPECT_EQ(composer->shownCommands().size(), 2);
    // Escape hides the list for this text alone. The next letter makes it /st, which still matches
    // start and stats.
    key(Qt::Key_Escape);
    EXPECT_TRUE(composer->shownCommands().isEmpty());
    type("t");
    EXPECT_EQ(composer->shownCommands().size(), 2) << "a changed text shows the list again";
}

TEST_F(ComposerWidget, DisabledReasonShowsOnlyTheReason) {
    args.disabledReason = "You are muted in this group";
    composer->setArgs(args);
    test::processEvents();
    EXPECT_FALSE(composer->field()->isVisible());
    EXPECT_EQ(composer->sizeHint().height(), 53) << "the 52-pixel reason bar under its border";
    key(Qt::Key_Return);
    EXPECT_EQ(sends, 0);
}

// The args ask for neither files nor a picture, so Ctrl+V falls to the clipboard's text. The
// second press carries the repeat flag; if it counted, the field would read "apastedpasted".
TEST_F(ComposerWidget, PasteInsertsClipboardTextWhenNoFilesOrPictureAreAsked) {
    QApplication::clipboard()->setText("pasted");
    type("a");
    key(Qt::Key_V, Qt::ControlModifier);
    test::processEvents();
    EXPECT_EQ(composer->text(), "apasted");
    key(Qt::Key_V, Qt::ControlModifier, true);
    test::processEvents();
    EXPECT_EQ(composer->text(), "apasted") << "a held Ctrl+V pastes once";
}

// The emoji and its skin tone are two code points in four UTF-16 units, and one call takes them
// together. Deleting by unit would leave half a pair, by code point an emoji without its tone.
TEST_F(ComposerWidget, PanelDeleteRemovesOneGrapheme) {
    composer->setText(QString::fromUtf8("ok\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"));
    composer->deleteCharacter();
    EXPECT_EQ(composer->text(), "ok");
}

}  // namespace
}  // namespace fenk::ui
