// The readers sheet: its lines for one-to-one and group messages, and names
// filled in from the group's member records when the answer holds bare ids.
#include "chat_fixture.h"

#include "services/i18n.h"
#include "services/timeline.h"
#include "ui/chat/readers/readers_sheet.h"

namespace fenk::test {
namespace {

using ui::chat::readers::ReadersItem;
using ui::chat::readers::ReadersSheet;
using ui::chat::readers::readersItems;
using K = ReadersItem::Kind;

api::Readers readersOf(const Json& j) {
    return api::Readers::fromJson(j);
}

// Answers go straight to readersItems, with no sheet and no server involved. Whole item lists are
// compared, so the order of the lines, their kind, their text and the trailing time all count.
TEST(ReadersLines, OneToOneAndGroupLabels) {
    const qint64 now = Clock::I().nowMs();
    const QString when = read_time::readTimeLabel(now);
    // An empty label would make a reader with a known time look the same as one without, and the
    // time cases below would prove nothing.
    ASSERT_FALSE(when.isEmpty());
    struct Case {
        const char* what;
        bool single;
        Json reply;
        std::vector<ReadersItem> items;
    };
    const QString rc0 = i18n::t("components.readersSheet.readCount", {{"n", "0"}, {"total", "2"}});
    const QString rc2 = i18n::t("components.readersSheet.readCount", {{"n", "2"}, {"total", "2"}});
    // A readAt of 0 counts as no time. In the case where nobody read, the three unread entries are
    // a bare id, an object and an object with a blank userID; the blank one is dropped, so the
    // total is 0 read + 2 unread = 2. Where everybody read, bob has no readAt entry and his line
    // carries no time.
    const std::vector<Case> cases = {
        {"peer has not read", true, {{"read", Json::array()}},
         {{K::single, i18n::t("components.readersSheet.peerUnread")}}},
        {"peer read at a known time", true, {{"read", {"bob"}}, {"readAt", {{"bob", now}}}}, {{K::single, when}}},
        {"peer read, no time", true, {{"read", {"bob"}}, {"readAt", {{"bob", 0}}}},
         {{K::single, i18n::t("components.readersSheet.readNoTime")}}},
        {"group: nobody read", false, {{"unread", {"bob", {{"userID", "carol"}}, {{"userID", ""}}}}},
         {{K::header, rc0},
          {K::note, i18n::t("components.readersSheet.nobodyRead")},
          {K::header, i18n::t("components.readersSheet.unreadCount", {{"n", "2"}})},
          {K::person, {}, "bob"},
          {K::person, {}, "carol"}}},
        {"group: everybody read", false, {{"read", {"bob", "carol"}}, {"readAt", {{"carol", now}}}},
         {{K::header, rc2},
          {K::person, {}, "bob"},
          {K::person, {}, "carol", when},
          {K::header, i18n::t("components.readersSheet.unreadCount", {{"n", "0"}})},
          {K::note, i18n::t("components.readersSheet.allRead")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readersItems(c.single, readersOf(c.reply), {}), c.items);
    }
    // Without an answer, the error text decides: empty means still loading, and anything else is
    // shown in place of the loading line.
    EXPECT_EQ(readersItems(false, std::nullopt, {}), (std::vector<ReadersItem>{{K::note, i18n::t("common.loading")}}));
    EXPECT_EQ(readersItems(false, std::nullopt, "boom"), (std::vector<ReadersItem>{{K::note, "boom"}}));
}

using ReadersSheetTest = ChatTest;

TEST_F(ReadersSheetTest, BareIdsShowUntilTheMemberLookupFillsInNames) {
    start();
    // Bob's nickname is in his member record and not in the answer; carol's is in the answer and
    // not in her record. So each name checked below has one possible source.
    ASSERT_EQ(stub().seed({{"groups", {Json{{"groupID", "g1"}, {"groupName", "Team"},
                                            {"members", {Json{{"userID", "alice"}, {"roleLevel", 100}},
                                                         Json{{"userID", "bob"}, {"nickname", "Bobby"}},
                                                         Json{{"userID", "carol"}}}}}}}}),
              "");
    backend.server.replyJson("GET", "/biz/msgs/readers",
                             {{"read", {"bob"}}, {"unread", {{{"userID", "carol"}, {"nickname", "Carol C"}}}}});
    auto* sheet = new ReadersSheet(*im, "sg_g1", QString("g1"), 5);
    EXPECT_EQ(sheet->nameOf("bob"), "bob");
    ui::launch(sheet, sheet->load());
    // Two headers and two people: the read header, bob, the unread header, carol.
    ASSERT_TRUE(waitUntil([&] { return sheet->items().size() == 4; }));
    EXPECT_EQ(sheet->nameOf("carol"), "Carol C") << "from the answer";
    // Bob's name comes from a separate lookup, so the list can be complete while he still shows as
    // an id.
    ASSERT_TRUE(waitUntil([&] { return sheet->nameOf("bob") == "Bobby"; }));
    // The back end may have logged other requests too, so one match is enough. The query has to
    // carry both the conversation and the message's seq, 5.
    bool asked = false;
    for (const auto& r : backend.server.requests())
        asked |= r.rawPath == "/biz/msgs/readers" && r.rawQuery == "conversationID=sg_g1&seq=5";
    EXPECT_TRUE(asked);
    delete sheet;
}

TEST_F(ReadersSheetTest, AFailureBeforeAnythingShowsReplacesTheLoadingLine) {
    start();
    backend.server.replyJson("GET", "/biz/msgs/readers", {{"error", "not a member"}}, 403);
    auto* sheet = new ReadersSheet(*im, "si_alice_bob", std::nullopt, 5);
    ui::launch(sheet, sheet->load());
    // front() is read at every poll, so the sheet must hold a line from the start. The error
    // replaces that line rather than following it, which leaves one item.
    ASSERT_TRUE(waitUntil([&] { return sheet->items().front().text != i18n::t("common.loading"); }));
    EXPECT_EQ(sheet->items().size(), 1u);
    EXPECT_NE(sheet->items().front().text.indexOf("not a member"), -1) << sheet->items().front().text.toStdString();
    delete sheet;
}

}  // namespace
}  // namespace fenk::test
