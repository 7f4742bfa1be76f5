// The contacts tab: display names, the A-Z order with "#" last, paging of
// 500, the blacklist left out, the request badges and loading when Im turns
// ready.
#include "chats_fixture.h"

#include "ui/contacts/contact_list_view.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/contacts/contacts_tab.h"

namespace fenk::test {
namespace {

using ui::contacts::ContactListView;
using ui::contacts::ContactsTab;

TEST(ContactRules, FriendNameTakesRemarkThenNicknameThenId) {
    struct Case {
        Json record;
        QString name;
    };
    const Case cases[] = {
        {{{"userID", "u1"}, {"remark", "Boss"}, {"nickname", "Li"}}, "Boss"},
        {{{"userID", "u1"}, {"remark", ""}, {"nickname", "Li"}}, "Li"},
        {{{"userID", "u1"}, {"nickname", ""}}, ""},
        {{{"userID", "u1"}}, "u1"},
        // The server's records name the friend by friendUserID only.
        {{{"friendUserID", "u2"}}, "u2"},
        {Json::object(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(contacts_tab::friendName(c.record), c.name) << c.record.dump();
    EXPECT_EQ(contacts_tab::friendUserID({{"friendUserID", "u2"}, {"nickname", "Li"}}), "u2");
    EXPECT_EQ(contacts_tab::friendUserID({{"userID", "u1"}, {"friendUserID", "u2"}}), "u1");
}

// What a row shows, read in one pass: the same name and id as the rules
// above, whatever form or order the members come in.
TEST(ContactRules, RowShowsNameIdAndFaceOfAnyForm) {
    struct Case {
        Json record;
        QString name, id, face;
    };
    const Case cases[] = {
        {{{"faceURL", "f.png"}, {"nickname", "Li"}, {"remark", 7}, {"userID", "u1"}}, "7", "u1", "f.png"},
        {{{"userID", ""}, {"friendUserID", "u2"}, {"nickname", nullptr}, {"faceURL", 5}}, "u2", "u2", ""},
        {{{"friendUserID", "u3"}, {"remark", ""}, {"nickname", "Li"}}, "Li", "u3", ""},
        {{{"remark", nullptr}, {"nickname", Json{{"first", "Li"}}}}, R"({"first":"Li"})", "", ""},
        {Json::array({"u4"}), "", "", ""},
    };
    for (const auto& c : cases) {
        const auto shown = contacts_tab::friendShown(c.record);
        EXPECT_EQ(shown.name, c.name) << c.record.dump();
        EXPECT_EQ(shown.userID, c.id) << c.record.dump();
        EXPECT_EQ(shown.faceURL, c.face) << c.record.dump();
        EXPECT_EQ(contacts_tab::friendName(c.record), c.name) << c.record.dump();
        EXPECT_EQ(contacts_tab::friendUserID(c.record), c.id) << c.record.dump();
    }
}

TEST(ContactRules, SectionsRunAToZWithHashLast) {
    std::vector<Json> friends{{{"nickname", "123"}}, {{"nickname", "Émile"}}, {{"nickname", "张三"}},
                              {{"nickname", "bob"}}};
    contacts_tab::sortFriends(friends);
    QStringList names;
    for (const auto& f : friends) names << contacts_tab::friendName(f);
    EXPECT_EQ(names, (QStringList{"bob", "张三", "123", "Émile"}));
    EXPECT_EQ(contacts_tab::buttonBadge(150), "99+");
    EXPECT_EQ(contacts_tab::buttonBadge(99), "99");
}

// A list handed over again with friends changed, removed and added shows
// exactly the rows a list given only the new friends shows: rows kept from
// the earlier list are never those of a friend who changed.
TEST(ContactList, RowsAfterAChangeAreThoseOfAFreshList) {
    const auto person = [](const char* id, Json name, const char* face = "") {
        return Json{{"userID", id}, {"nickname", std::move(name)}, {"faceURL", face}};
    };
    const std::vector<Json> before = {
        person("u1", "Ann"),        person("u8", "Ann"),  person("u2", "Bob"),
        person("u3", "Zoë"),        person("u4", "Carl"), person("u5", "Dan", "a.png"),
        person("u6", "Eve"),        person("u7", "Fay"),  person("u10", "Gus"),
        person("u11", "Hal"),       person("u12", "Ida"),
    };
    std::vector<Json> after = {
        person("u1", "Ann"),  // unchanged
        person("u8", "Anna"),  // longer name, same start
        person("u9", "Bea"),   // new, where Bob was
        person("u3", "Zoé"),   // one letter changed outside ASCII, same length in UTF-8
        person("u4", "Carla"), person("u5", "Dan", "b.png"),  // face changed
        person("u6", "Eve"),   person("u7", 42),  // a name that is not a text
        // u10 and u11 removed
        person("u12", "Ida"),  person("u13", "  "),
    };
    after[6]["remark"] = "Boss";
    ContactListView changed, fresh;
    changed.setFriends(before, true);
    changed.setFriends(after, true);
    fresh.setFriends(after, true);
    ASSERT_EQ(changed.count(), fresh.count());
    for (int row = 0; row < fresh.count(); ++row) {
        const auto& a = changed.item(row);
        const auto& b = fresh.item(row);
        EXPECT_EQ(a.kind, b.kind) << "row " << row;
        EXPECT_EQ(a.text, b.text) << "row " << row;
        EXPECT_EQ(a.id, b.id) << "row " << row;
        EXPECT_EQ(a.faceURL, b.faceURL) << "row " << row;
    }
    EXPECT_EQ(fresh.item(11).text, "Zoé") << "entries, A, Ann, Anna, B, Bea, Z, then Zoé";
}

Json friends(int n, int from = 0) {
    Json list = Json::array();
    for (int i = from; i < from + n; ++i)
        list.push_back({{"friendUserID", "f" + std::to_string(i)}, {"userID", "f" + std::to_string(i)},
                        {"nickname", "Friend " + std::to_string(i)}});
    return list;
}

TEST_F(ChatsTest, FriendsArePagedBy500) {
    start();
    for (int total : {499, 500, 1000}) {
        stub().seed({{"friends", friends(total)}});
        const int before = callCount("get_friend_list_page");
        auto all = await(contacts_tab::loadFriends(client->friendshipManager()));
        EXPECT_EQ(int(all.size()), total);
        const int pages = callCount("get_friend_list_page") - before;
        EXPECT_EQ(pages, total / 500 + 1) << total << " friends";
        const Json calls = stub().calls("get_friend_list_page");
        if (total == 1000) {
            EXPECT_NE(calls.dump().find("1000"), std::string::npos) << "the third page starts at 1000";
        }
    }
}

TEST_F(ChatsTest, ContactsTabLoadsWhenReadyLeavesOutTheBlacklistAndShowsRequests) {
    Im& im = start();
    stub().seed({{"friends", friends(3)}, {"blacklist", {{{"blockUserID", "f1"}, {"userID", "f1"}}}}});
    im.ready.set(false);
    auto* tab = new ContactsTab;
    open(tab);
    EXPECT_EQ(tab->list()->count(), 5) << "the five entries before Im is ready";
    im.ready.set(true);
    ASSERT_TRUE(waitUntil([&] { return tab->loaded(); }));
    EXPECT_EQ(tab->friends().size(), 2u);
    EXPECT_EQ(tab->list()->count(), 5 + 1 + 2) << "entries, one F header, two friends";
    im.friendRequests.set(150);
    EXPECT_EQ(tab->list()->requestCount(), 150);
    ui::contacts::ContactsButton button;
    EXPECT_EQ(button.badge(), "99+");
    im.friendRequests.set(0);
    EXPECT_EQ(button.badge(), "");
    stub().seed({{"friends", friends(1, 10)}});
    im.contactsTick.set(im.contactsTick.get() + 1);
    ASSERT_TRUE(waitUntil([&] { return tab->friends().size() == 3u; })) << "a contacts change reloads";
}

}  // namespace
}  // namespace fenk::test
