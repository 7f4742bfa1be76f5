// The message menu's rules without a screen: the user's layout (normalize,
// toggle, shift, arrange), the card's height and placement, and which
// entries a message offers in which chat.
#include "support/await.h"

#include "engine/clock.h"
#include "imsdk/im_types.h"
#include "ui/chat/menu/menu_layout.h"
#include "ui/chat/menu/menu_prefs.h"
#include "ui/chat/menu/message_entries.h"
#include "ui/chat/menu/message_menu.h"
#include "ui/kit/completer.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

namespace fenk::test {
namespace {

using namespace ui::chat::menu;

QStringList keysOf(const std::vector<MenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.key;
    return out;
}

// Builds entries with nothing but a key to go by and no danger mark, which is enough for tests
// that compare keys and their order.
std::vector<MenuEntry> entriesOf(const QStringList& keys) {
    std::vector<MenuEntry> out;
    for (const QString& k : keys) out.push_back({k, {}, k, false});
    return out;
}

// A stored layout can be of any shape, so normalize takes what is usable and fills up the rest.
// The main page ends with six entries and the second with nine, 15 in all, whichever of these
// inputs it gets.
TEST(MenuLayoutRules, NormalizeRepairsStoredLayouts) {
    const QStringList defMore = menu_prefs::defaultMore();
    struct Case {
        const char* what;
        Json value;
        QStringList main, more;
    };
    // In the first case the repeated reply and the unknown bogus go, leaving delete and reply in
    // the user's order; copy, forward, edit and revoke then fill the page to six. With seven in
    // main, the seventh, report, moves to the front of the second page, ahead of the stored
    // mention, and the remaining entries follow in default order.
    const std::vector<Case> cases = {
        {"duplicates, unknown items, no more", {{"main", {"delete", "reply", "reply", "bogus"}}},
         {"delete", "reply", "copy", "forward", "edit", "revoke"}, defMore},
        {"empty lists", {{"main", Json::array()}, {"more", Json::array()}}, menu_prefs::defaultMain(), defMore},
        {"a list", Json::array({"reply"}), menu_prefs::defaultMain(), defMore},
        {"a number", 7, menu_prefs::defaultMain(), defMore},
        {"seven in main",
         {{"main", {"reply", "copy", "forward", "edit", "revoke", "delete", "report"}}, {"more", {"mention"}}},
         {"reply", "copy", "forward", "edit", "revoke", "delete"},
         {"report", "mention", "translate", "favorite", "addNote", "pin", "readers", "select", "nudge"}},
    };
    for (const auto& c : cases) {
        const MenuLayout l = MenuLayout::normalize(c.value);
        EXPECT_EQ(l.main(), c.main) << c.what;
        EXPECT_EQ(l.more(), c.more) << c.what;
        // Catches an entry lost or listed twice while the pages are repaired.
        EXPECT_EQ(l.main().size() + l.more().size(), 15) << c.what;
    }
    // Unreadable text gives no layout at all instead of the default one, so a caller can tell the
    // two apart.
    EXPECT_FALSE(menu_prefs::decodeMenuLayout("").has_value());
    EXPECT_FALSE(menu_prefs::decodeMenuLayout("{not json").has_value());
    // Writing a layout out and normalizing it again must change nothing.
    EXPECT_TRUE(MenuLayout::normalize(MenuLayout().toJson()).isDefault());
}

TEST(MenuLayoutRules, ToggleAndShiftMoveBetweenThePages) {
    const MenuLayout def;
    // Six entries fill the page. Toggling a seventh in is refused with nullopt instead of pushing
    // another one out.
    EXPECT_FALSE(def.toggle("mention").has_value()) << "the first page is full";
    // delete is last on the main page, so one step down carries it over the edge to the front of
    // the second page. A step up from there puts it back at the end, and the layout equals the
    // default again.
    const auto shifted = def.shift("delete", 1);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->more().front(), "delete");
    EXPECT_FALSE(shifted->main().contains("delete"));
    const auto back = shifted->shift("delete", -1);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, def);
    // Inside a page a step only swaps neighbours: reply and copy change places.
    const auto down = def.shift("reply", 1);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->main().mid(0, 2), QStringList({"copy", "reply"}));
    const auto toggled = def.toggle("reply");
    ASSERT_TRUE(toggled);
    EXPECT_EQ(toggled->more().front(), "reply");
    // Removing reply left five entries, so mention now fits and is added at the end.
    EXPECT_EQ(toggled->toggle("mention")->main().last(), "mention");
    // An unknown key returns the layout unchanged; a nullopt would not compare equal here.
    EXPECT_EQ(def.shift("unknown", 1), def);
}

// The default layout is applied to different sets of entries. Entries the message lacks leave no
// gap, and resend goes first although the layout has no place for it.
TEST(MenuLayoutRules, ArrangeByLayout) {
    struct Case {
        const char* what;
        QStringList entries, main, more;
        // False does not mean that the second list is empty: a single left-over entry such as
        // select stays in it but gets no page of its own, since a row leading to it would take as
        // much room as the entry.
        bool morePage;
    };
    const std::vector<Case> cases = {
        {"copySel takes the copy slot",
         {"reply", "copySel", "copy", "forward", "edit", "revoke", "delete", "mention", "select"},
         {"reply", "copySel", "forward", "edit", "revoke", "delete"},
         {"copy", "mention", "select"},
         true},
        {"one entry is not hidden behind more", {"reply", "copy", "delete", "select"},
         {"reply", "copy", "delete"}, {"select"}, false},
        {"resend leads whatever the layout", {"copy", "select", "delete", "resend"},
         {"resend", "copy", "delete"}, {"select"}, false},
        {"the person menu keeps its order", {"profile", "message", "mention"},
         {"profile", "message", "mention"}, {}, false},
    };
    for (const auto& c : cases) {
        const ArrangedMenu a = menu_prefs::arrangeMenu(MenuLayout(), entriesOf(c.entries));
        EXPECT_EQ(keysOf(a.main), c.main) << c.what;
        EXPECT_EQ(keysOf(a.more), c.more) << c.what;
        EXPECT_EQ(a.hasMorePage, c.morePage) << c.what;
    }
}

TEST(MenuOverlayRules, CardHeightAndPlacement) {
    ArrangedMenu none;
    EXPECT_EQ(message_menu::cardHeight(none, false, 10, 800), 85) << "two rows of five reactions";
    const ArrangedMenu paged = menu_prefs::arrangeMenu(
        MenuLayout(), entriesOf({"reply", "copySel", "copy", "forward", "edit", "revoke", "delete", "mention", "select"}));
    // Six main entries and the row that opens the second page make seven rows of 33; with the
    // fixed 10 and 11 that is 252.
    EXPECT_EQ(message_menu::cardHeight(paged, false, 0, 800), 7 * 33 + 10 + 11);
    // The open page counts all nine entries, six and three, and has 28 more on top: 346.
    EXPECT_EQ(message_menu::cardHeight(paged, true, 0, 800), 9 * 33 + 10 + 11 + 28);
    // The content would need at least 346, so the window of 200 decides: 200 less 8 at either end.
    EXPECT_EQ(message_menu::cardHeight(paged, true, 10, 200), 184) << "capped by the window";

    const QSize area(800, 600);
    // There is room to the right and below, so the card's corner lies at the click.
    EXPECT_EQ(message_menu::cardPlacement({100, 100}, area, 200), QRect(100, 100, 196, 200));
    // To the right it would reach 976 of 800 and downwards 790 of 600, so it opens the other way
    // on both axes, from 584 and 390.
    EXPECT_EQ(message_menu::cardPlacement({780, 590}, area, 200), QRect(780 - 196, 590 - 200, 196, 200))
        << "flips up and left near the lower right corner";
    // Flipping would give negative positions, so both are held at 8. In width that just fits, as
    // 212 less 196 leaves 8 on either side; the height of 200 cannot fit into 120, and the top
    // edge wins.
    EXPECT_EQ(message_menu::cardPlacement({10, 5}, QSize(212, 120), 200).topLeft(), QPoint(8, 8))
        << "never nearer than 8 to an edge";
    EXPECT_TRUE(message_menu::isDangerRow("delete"));
    EXPECT_TRUE(message_menu::isDangerRow("report"));
    EXPECT_FALSE(message_menu::isDangerRow("revoke"));
}

// Only a sent message, status 2, gets a seq; the others have 0. The send time is counted back from
// the app's clock, so a message can be made old without waiting, and session 3 adds the group it
// belongs to.
imsdk::ImMessage menuMsg(const std::string& from, int status, int type = 101, int session = 1, qint64 ageMs = 1000,
                         const std::string& ex = {}) {
    Json m = {{"clientMsgID", "x1"}, {"sendID", from}, {"sessionType", session}, {"contentType", type},
              {"status", status},    {"seq", status == 2 ? 7 : 0},
              {"sendTime", Clock::I().nowMs() - ageMs}, {"textElem", {{"content", "hello there"}}}};
    if (!ex.empty()) m["ex"] = ex;
    if (session == 3) m["groupID"] = "g1";
    return imsdk::ImMessage(m);
}

// The contexts are copied from one another and changed in a few fields, so a changed base reaches
// those built on it. The table then compares whole key lists, which checks the order as well as
// what is offered.
TEST(MessageMenuEntries, TableOfChatsAndMessages) {
    MessageMenuContext oneToOne;
    oneToOne.me = "alice";
    oneToOne.peer = "bob";
    oneToOne.favoritable = true;
    MessageMenuContext channelMember = oneToOne;
    // A group or channel has no single peer, so the one inherited from the one-to-one chat is
    // removed.
    channelMember.peer.clear();
    channelMember.group = channelMember.channel = channelMember.fromChannel = true;
    channelMember.myRole = 20;
    MessageMenuContext channelAdmin = channelMember;
    channelAdmin.myRole = 60;
    channelAdmin.deleteRight = true;
    MessageMenuContext groupAdminNoRight = channelMember;
    groupAdminNoRight.channel = groupAdminNoRight.fromChannel = false;
    groupAdminNoRight.myRole = 60;
    // Differs from the context before it in the delete right alone, so the two group admin cases
    // show what that right adds.
    MessageMenuContext groupAdmin = groupAdminNoRight;
    groupAdmin.deleteRight = true;
    MessageMenuContext botPeer = oneToOne;
    botPeer.peerIsBot = true;
    botPeer.nudgeOn = true;
    MessageMenuContext nudging = oneToOne;
    nudging.nudgeOn = true;
    // The keys for keep and pin are set, yet the peer's burning message lists only keep of the
    // two, and reply, copy, forward and favorite are gone.
    MessageMenuContext burnKeep = oneToOne;
    burnKeep.keepKey = QStringLiteral("keep");
    burnKeep.pinKey = QStringLiteral("pin");
    // A selection adds copySel and a media source adds copyMedia. The failed message using this
    // context still gets no reply, forward or favorite.
    MessageMenuContext selected = oneToOne;
    selected.selection = "hello";
    selected.hasMediaSource = true;
    const std::string burnEx = R"({"burn":10})";
    // Thirty hours in milliseconds, past the time in which one's own message can be edited or
    // revoked. The default age of one second is well within it.
    const qint64 old = qint64(30) * 3'600'000;

    struct Case {
        const char* what;
        MessageMenuContext ctx;
        imsdk::ImMessage m;
        QStringList keys;
    };
    // The pairs tell the most: my message loses edit and revoke once it is old, while a group
    // admin with the right keeps revoke at the same age. In the channel a member gets no reply,
    // and even the admin's own post has neither reply nor readers.
    const std::vector<Case> cases = {
        {"failed message", selected, menuMsg("alice", 3),
         {"resend", "copySel", "copy", "copyMedia", "select", "delete"}},
        {"my sent message", oneToOne, menuMsg("alice", 2),
         {"reply", "edit", "copy", "forward", "favorite", "readers", "revoke", "select", "delete"}},
        {"peer's message", oneToOne, menuMsg("bob", 2),
         {"reply", "copy", "forward", "favorite", "select", "delete", "report"}},
        {"channel member", channelMember, menuMsg("carol", 2, 101, 3),
         {"copy", "forward", "favorite", "select", "delete", "report"}},
        {"channel admin, own post", channelAdmin, menuMsg("alice", 2, 101, 3),
         {"edit", "copy", "forward", "favorite", "revoke", "select", "delete"}},
        {"group admin without the delete right, another's message", groupAdminNoRight,
         menuMsg("carol", 2, 101, 3), {"reply", "mention", "copy", "forward", "favorite", "select", "delete", "report"}},
        {"group admin with the right revokes any", groupAdmin, menuMsg("carol", 2, 101, 3, old),
         {"reply", "mention", "copy", "forward", "favorite", "revoke", "select", "delete", "report"}},
        {"own message past the window", oneToOne, menuMsg("alice", 2, 101, 1, old),
         {"reply", "copy", "forward", "favorite", "readers", "select", "delete"}},
        {"bot peer never nudged", botPeer, menuMsg("alice", 2, 101, 1, old),
         {"reply", "copy", "forward", "favorite", "readers", "select", "delete"}},
        {"nudge for an unread message", nudging, menuMsg("alice", 2, 101, 1, old),
         {"reply", "copy", "forward", "favorite", "readers", "nudge", "select", "delete"}},
        {"burn filter, peer's message", burnKeep, menuMsg("bob", 2, 101, 1, 1000, burnEx),
         {"keep", "select", "delete", "report"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keysOf(messageEntries(c.ctx, c.m)), c.keys) << c.what;

    // A file, sent or received, can be saved and shown in its folder; a text cannot.
    for (const char* from : {"bob", "alice"}) {
        const QStringList keys = keysOf(messageEntries(oneToOne, menuMsg(from, 2, 105)));
        EXPECT_TRUE(keys.contains("saveFile") && keys.contains("showInFolder")) << from;
    }
    // Every icon of a file's entries is drawn by some installed font (no empty box).
    const QStringList families = QFontDatabase::families();
    for (const auto& e : messageEntries(oneToOne, menuMsg("bob", 2, 105))) {
        // Read as a full code point, because an icon may take two QChars. An entry without an icon
        // gives 0.
        const char32_t cp = e.icon.toUcs4().value(0);
        // One family that has the glyph is enough, since Qt falls back to other fonts when the
        // current one lacks it.
        const bool drawn = std::any_of(families.begin(), families.end(),
                                       [cp](const QString& f) { return QFontMetrics(QFont(f)).inFontUcs4(cp); });
        EXPECT_TRUE(drawn) << e.key.toStdString();
    }
    EXPECT_FALSE(keysOf(messageEntries(oneToOne, menuMsg("bob", 2))).contains("saveFile"));
    // Same type as the file above, but not sent, so saving is not offered.
    EXPECT_FALSE(keysOf(messageEntries(oneToOne, menuMsg("bob", 3, 105))).contains("saveFile")) << "failed";

    // The menu stays closed while a message is being sent but opens for a failed one, which is
    // where resend is found.
    EXPECT_FALSE(messageMenuOpens(menuMsg("alice", 1))) << "sending";
    EXPECT_FALSE(messageMenuOpens(menuMsg("alice", 2, 1501))) << "service line";
    EXPECT_TRUE(messageMenuOpens(menuMsg("alice", 3)));
    // Deleting shows in the danger colour.
    for (const auto& e : messageEntries(oneToOne, menuMsg("bob", 2)))
        EXPECT_EQ(e.danger, e.key == "delete" || e.key == "report") << e.key.toStdString();
}

// Three different layouts are in play: the device copy without reply on the main page, the save
// with delete moved down, and the server's default. The final value therefore shows which of them
// won.
TEST(MenuPrefs, ASaveBeatsARunningFetch) {
    // The layout is shared state, so it is cleared before the test and again at its end.
    menu_prefs::resetForTests();
    ui::Completer<Json> fetch;
    // A marker no layout would produce; if it is still there later, the write callback was not
    // called.
    QString written = "untouched";
    MenuLayout stored = MenuLayout().toggle("reply").value();
    // The arguments are the writer for the device copy, the text stored on the device and the
    // fetch. The fetch stays open until the test completes it, so a save can come in between.
    auto loading = menu_prefs::loadMessageMenu([&](const QString& t) { written = t; },
                                               QString::fromStdString(stored.toJson().dump()),
                                               [&] { return fetch.future(); });
    EXPECT_EQ(menu_prefs::messageMenuLayout().get(), stored) << "the device copy at once";
    const MenuLayout saved = MenuLayout().shift("delete", 1).value();
    // The save is done while the fetch is still running.
    EXPECT_TRUE(await(menu_prefs::applyMessageMenu(saved)));
    // The server's older answer arrives after the save. It may neither replace the layout nor be
    // written to the device.
    fetch.complete(Json{{"messageMenu", MenuLayout().toJson()}});
    // The load has to end before the checks; otherwise they would pass simply because the answer
    // had not been handled yet.
    await(std::move(loading));
    EXPECT_EQ(menu_prefs::messageMenuLayout().get(), saved);
    EXPECT_EQ(written, "untouched");

    // Without a save in between the server's copy wins; null there means default ("").
    ui::Completer<Json> second;
    // No device copy this time, while the layout saved above was the last one in use.
    auto again = menu_prefs::loadMessageMenu([&](const QString& t) { written = t; }, QString(),
                                             [&] { return second.future(); });
    second.complete(Json{{"messageMenu", nullptr}});
    await(std::move(again));
    EXPECT_TRUE(menu_prefs::messageMenuLayout().get().isDefault());
    // The writer was called with an empty text, so the marker is gone and the device no longer
    // holds a layout of its own.
    EXPECT_EQ(written, "");
    menu_prefs::resetForTests();
}

}  // namespace
}  // namespace fenk::test
