/*
 * Checks the pin helpers by calling them directly on hand-built messages and pin lists: the tip
 * text, the bar's segments, title and hiding, the counts for unpinning everything, reading a query
 * answer, and the menu entry for a message. Most checks are tables of inputs and expected results,
 * so a new rule usually means a new row. The helpers are called as plain functions with everything
 * they need passed in, except the tip text, which can also take its words from the map behind
 * pinSummaries(). That map is reached by reference, so an entry a test inserts is seen by later
 * calls.
 */
#include "im/kinds/pins.h"
#include "kinds_fixtures.h"

#include <gtest/gtest.h>

using namespace fenk;
using fenk::test::customMsg;
using fenk::test::textMsg;
using fenk::test::tr;
using fenk::test::withEx;

TEST(Pins, TipsAndExcerpts) {
    // A tip without a seq still counts and reads as seq 0, but an empty id rejects it even when a
    // seq is present.
    EXPECT_EQ(pins::pinTipOf(customMsg({{"type", "fenk.pin"}, {"id", "m1"}})),
              std::make_pair(QString("m1"), qint64(0)));
    EXPECT_FALSE(pins::pinTipOf(customMsg({{"type", "fenk.pin"}, {"id", ""}, {"seq", 3}})));

    const QString twenty = QString(20, 'x');
    // One visible character built from three emoji and two joiners, 8 UTF-16 units in total. It
    // tells counting characters from counting code units.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The limit is 20 visible characters. 20 x's stay as they are and the 21st turns into an
    // ellipsis; the family plus 19 x's is 27 code units but 20 characters, so it is not cut.
    const std::vector<std::pair<QString, QString>> excerpts = {
        {twenty, twenty},
        {twenty + "y", twenty + QStringLiteral("…")},
        {"  a \n\t b  ", "a b"},
        {family + QString(19, 'x'), family + QString(19, 'x')},
        {family + QString(20, 'x'), family + QString(19, 'x') + QStringLiteral("…")},
    };
    for (const auto& [text, excerpt] : excerpts)
        EXPECT_EQ(pins::pinExcerpt(text), excerpt) << text.toStdString();

    Json tip = customMsg({{"type", "fenk.pin"}, {"id", "m9"}}, "me");
    EXPECT_EQ(pins::pinTipText(tip, QString("me"), QString("  hello  world ")),
              tr("chat.pin.tipMe", {{"text", "hello world"}}));
    // The next call passes no text, so the words have to come from this entry for m9.
    pins::pinSummaries().insert("m9", "from the map");
    EXPECT_EQ(pins::pinTipText(tip, QString("b")),
              tr("chat.pin.tipOther", {{"name", "Bea"}, {"text", "from the map"}}));
    // The map still holds m9 here, so a blank text that is passed in wins over the map and gives
    // the wording without an excerpt.
    EXPECT_EQ(pins::pinTipText(tip, QString("me"), QString(" ")), tr("chat.pin.tipMeAny"));
}

TEST(Pins, BarSegmentsTitleAndHiding) {
    // Each row is count, index, then the segments drawn and the active one. At most 4 segments are
    // drawn and the index is clamped to them: 6 pins at index 9 give {4, 3}, index -2 gives {4,
    // 0}, and 3 pins at index 5 give {3, 2}.
    const std::vector<std::tuple<int, int, std::pair<int, int>>> segments = {
        {0, 0, {0, 0}}, {3, 5, {3, 2}}, {6, 0, {4, 0}}, {6, 3, {4, 3}},
        {6, 4, {4, 3}}, {6, 5, {4, 3}}, {6, 9, {4, 3}}, {6, -2, {4, 0}}};
    for (const auto& [count, index, expected] : segments)
        EXPECT_EQ(pins::pinSegments(count, index), expected) << count << "/" << index;

    EXPECT_EQ(pins::pinBarTitle(5, 1), tr("chat.pin.title"));
    EXPECT_EQ(pins::pinBarTitle(2, 3), tr("chat.pin.titleN", {{"n", 3}}));

    // Hiding compares the stored time with the newest pin's time, the third value. Hidden at 1000
    // covers a pin made at exactly 1000, while one at 1001 is newer.
    QList<Pin> list = {{"a", 1, 900, false}, {"b", 2, 1000, true}};
    EXPECT_TRUE(pins::pinBarHidden(1000, list));
    EXPECT_FALSE(pins::pinBarHidden(std::nullopt, list));
    list << Pin{"c", 3, 1001, false};
    EXPECT_FALSE(pins::pinBarHidden(1000, list)) << "a newer pin shows the bar again";
    EXPECT_EQ(pins::pinHideKey("me", "si_a_b"), "pin.hide.me.si_a_b");
}

TEST(Pins, UnpinAllAndQueries) {
    const QList<Pin> list = {{"1", 1, 1, false},
                             {"2", 2, 2, false},
                             {"3", 3, 3, true},
                             {"4", 4, 4, true},
                             {"5", 5, 5, true}};
    // The pair counts the pins flagged true, then the rest. Without the right to pin for everyone
    // the first count drops to 0 and the second stays 2.
    EXPECT_EQ(pins::unpinAllChoices(list, true), std::make_pair(3, 2));
    EXPECT_EQ(pins::unpinAllChoices(list, false), std::make_pair(0, 2));

    struct Case {
        const char* name;
        Json answer;
        bool canPinAll;
    };
    // canPin is a fallback for answers without canPinAll. An explicit false in canPinAll is not
    // overruled by canPin.
    const std::vector<Case> cases = {
        {"canPin only", {{"canPin", true}}, true},
        {"canPinAll wins", {{"canPinAll", false}, {"canPin", true}}, false},
        {"neither", Json::object(), false}};
    for (const Case& c : cases)
        EXPECT_EQ(PinQuery::fromJson(c.answer).canPinAll, c.canPinAll) << c.name;
    // Loose input is converted or skipped, not refused: the numeric id becomes "12", 5.9 is cut to
    // 5, and the entry without an id and the bare 4 are dropped.
    const PinQuery q = PinQuery::fromJson(
        {{"version", 3},
         {"pins", {{{"clientMsgID", 12}, {"at", 5.9}, {"forAll", true}}, {{"seq", 1}}, 4}}});
    ASSERT_EQ(q.pins.size(), 1);
    EXPECT_EQ(q.pins[0].clientMsgID, "12");
    EXPECT_EQ(q.pins[0].at, 5);
    EXPECT_EQ(q.version, "3");
}

TEST(Pins, MenuEntries) {
    Json sent = textMsg("hi");
    // The rows derived from this message keep a valid seq, so each one is turned down for its own
    // reason and not for a missing seq.
    sent["seq"] = 4;
    Json sending = sent;
    sending["status"] = 1;
    Json noSeq = textMsg("hi");
    Json notice = sent;
    notice["contentType"] = 1501;
    Json liveTip = customMsg({{"type", "fenk.live"}, {"op", "end"}, {"share", "s"}});
    // With a seq set, the live tip can be refused for its kind alone.
    liveTip["seq"] = 9;
    struct Case {
        const char* name;
        Json msg;
        bool pinned, revoked, canUnpin;
        std::optional<QString> entry;
    };
    const std::vector<Case> cases = {
        {"sent message", sent, false, false, false, "pin"},
        {"still sending", sending, false, false, false, std::nullopt},
        {"no seq", noSeq, false, false, false, std::nullopt},
        {"revoked", sent, false, true, false, std::nullopt},
        {"notification", notice, false, false, false, std::nullopt},
        {"burn message", withEx(sent, {{"burn", 10}}), false, false, false, std::nullopt},
        {"view-once", withEx(sent, {{"once", true}}), false, false, false, std::nullopt},
        {"live tip", liveTip, false, false, false, std::nullopt},
        {"pinned", sent, true, false, true, "unpin"},
        {"pinned without the right", sent, true, false, false, std::nullopt},
        {"pinned and revoked", sent, true, true, true, std::nullopt},
    };
    // The call takes canUnpin first, while the struct lists it last. All three are bools, so a
    // swapped order would still compile.
    for (const Case& c : cases)
        EXPECT_EQ(pins::pinMenuId(c.msg, c.canUnpin, c.pinned, c.revoked), c.entry) << c.name;
}
