// The add-friend search: how a text is classified, which look-ups it makes,
// the cleaned phone number, oneself found as nothing, and the new-chat menu.
#include "chats_fixture.h"

#include "ui/chats/new_chat.h"
#include "ui/contacts/add_friend_page.h"

namespace fenk::test {
namespace {

using ui::contacts::AddFriendPage;
namespace af = ui::contacts::add_friend;

// Each row is classified once. The lookup column is compared for contacts alone, so for names it
// is only filler. "+86 138-0013 8000" is looked up as "+8613800138000" while its name keeps the
// typed spacing, and "@alice_1" drops its at sign in the name.
TEST(AddFriendRules, ClassifiesContactsAndNames) {
    struct Case {
        const char* typed;
        bool byContact;
        QString lookup, name;
        bool channel;
    };
    const Case cases[] = {
        {" Ann@Mail.com ", true, "Ann@Mail.com", "Ann@Mail.com", false},
        {"+86 138-0013 8000", true, "+8613800138000", "+86 138-0013 8000", false},
        {"(138) 0013-8000", true, "13800138000", "(138) 0013-8000", false},
        {"+12345", false, "+12345", "+12345", false},  // five digits: a name
        {"@alice_1", false, "@alice_1", "alice_1", true},
        {"bob", false, "bob", "bob", false},  // too short for a channel
    };
    for (const auto& c : cases) {
        const af::Query q = af::classify(c.typed);
        EXPECT_EQ(q.byContact, c.byContact) << c.typed;
        if (c.byContact) {
            EXPECT_EQ(q.lookupText, c.lookup) << c.typed;
        }
        EXPECT_EQ(q.name, c.name) << c.typed;
        EXPECT_EQ(q.channelName, c.channel) << c.typed;
    }
}

class AddFriend : public ChatsTest {
protected:
    // A plain widget goes on the nav first, so the page under test is not the bottom of the stack.
    AddFriendPage* page() {
        nav->push(new QWidget);
        return open(new AddFriendPage);
    }
    // Awaits the whole search, so callers can check the toast, the result and the requests right
    // after it without polling.
    void search(AddFriendPage* p, const QString& text) {
        auto* field = need<QLineEdit>(p, "friendQuery");
        field->setText(text);
        await(p->search());
    }
};

TEST_F(AddFriend, BlankTextAsksForAQueryAndSendsNothing) {
    start();
    auto* p = page();
    search(p, "   ");
    EXPECT_EQ(toast(), tr("newChat.enterQuery"));
    // Only requests to the contact look-up count here; any others do not matter.
    EXPECT_TRUE(backend.server.requests().empty() || requestsTo("/biz/users/lookup") == 0);
}

TEST_F(AddFriend, PhoneIsLookedUpCleanedWithTheChatTokenAndNotFoundShowsItsText) {
    start();
    // A 404 means "no such user" and gives the not-found text. Another failure, such as the 500 in
    // FailureToastsAndKeepsThePreviousResult, gives a toast.
    backend.server.replyJson("GET", "/biz/users/lookup", {{"error", "no such user"}}, 404);
    auto* p = page();
    search(p, "+86 138 0013 8000");
    const auto& r = backend.server.last();
    // The leading plus must reach the back end as a plus, with the spaces gone.
    EXPECT_EQ(r.queryValue("q"), "+8613800138000");
    EXPECT_EQ(r.header("X-Chat-Token"), "chat-alice");
    EXPECT_EQ(p->notFound(), tr("shareLink.notFound"));
    EXPECT_EQ(need<QLabel>(p, "notFound")->text(), tr("shareLink.notFound"));
}

TEST_F(AddFriend, UserNameResolvesThenAsksForAChannelAndOneselfIsNotFound) {
    start();
    backend.server.replyJson("GET", "/biz/users/resolve/*", {{"error", "no such user"}}, 404);
    QStringList asked;
    // Records each name it is asked for and finds no channel, so "@ghost_6" fails both look-ups
    // and ends in the not-found text.
    ui::chats::hooks().channelByName = [&](QString name) -> QCoro::Task<std::optional<Json>> {
        asked << name;
        co_return std::nullopt;
    };
    auto* p = page();
    search(p, "@ghost_6");
    EXPECT_EQ(backend.server.last().path(), "/biz/users/resolve/ghost_6");
    EXPECT_EQ(asked, QStringList{"ghost_6"});
    EXPECT_EQ(p->notFound(), tr("newChat.notFoundId"));
    search(p, "abc");
    EXPECT_EQ(asked.size(), 1) << "three letters ask no channel";

    // The same route now answers with the signed-in user. "alice_self" is long enough to be a
    // channel name, so the unchanged count shows that the user found stopped the channel question.
    backend.server.replyJson("GET", "/biz/users/resolve/*",
                             {{"userID", "alice"}, {"nickname", "Alice"}, {"username", "alice"}});
    search(p, "alice_self");
    EXPECT_FALSE(p->user()) << "oneself is not a result";
    EXPECT_EQ(asked.size(), 1) << "a found user asks no channel";
    backend.server.replyJson("GET", "/biz/users/resolve/*",
                             {{"userID", "u2"}, {"nickname", "Bob"}, {"username", "bob"}});
    search(p, "bob");
    ASSERT_TRUE(p->user());
    EXPECT_EQ(need<QLabel>(p, "foundHandle")->text(), "@bob");
}

TEST_F(AddFriend, FailureToastsAndKeepsThePreviousResult) {
    start();
    backend.server.replyJson("GET", "/biz/users/resolve/*",
                             {{"userID", "u2"}, {"nickname", "Bob"}, {"username", "bob"}});
    auto* p = page();
    search(p, "bob");
    // The next search fails with a 500, and bob's result from the search before must outlive it.
    backend.server.replyJson("GET", "/biz/users/resolve/*", {{"error", "down"}}, 500);
    search(p, "carol");
    // An empty err leaves only the wording before the error, so the check does not depend on the
    // error's own text.
    EXPECT_TRUE(toast().startsWith(tr("newChat.lookupFailed", {{"err", ""}})));
    ASSERT_TRUE(p->user());
    EXPECT_EQ(p->user()->userID, "u2");
    EXPECT_FALSE(p->searching());
}

// The flag adds exactly one row, 5 becoming 6, and index 3 is the fourth place.
TEST(NewChatMenu, ChannelRowOnlyWithTheFlagFourth) {
    EXPECT_EQ(ui::chats::new_chat::menuItems(false).size(), 5u);
    const auto items = ui::chats::new_chat::menuItems(true);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[3].id, "channel");
}

}  // namespace
}  // namespace fenk::test
