// Pictures of the chats tab, the folder pages, the contacts tab, the
// new-chat menu and the add-friend page in both appearances, for a look by
// eye (FENK_SHOTS_DIR, else the test profile's "shots" folder).
#include "chats_fixture.h"

#include "im/kinds/typing.h"
#include "ui/chats/chats_tab.h"
#include "ui/chats/folders_page.h"
#include "ui/chats/new_chat.h"
#include "ui/contacts/add_friend_page.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/kit/page.h"
#include "ui/chats/chat_rules.h"

namespace fenk::test {
namespace {

using ui::Brightness;

// Runs each picture test once per appearance. The pictures are not compared with anything: a test
// fails only if its steps or the grab fail, and the judgement is left to the eye.
class ChatsShots : public ChatsTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatsTest::SetUp();
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Moves the clock past the theme's animation, so that pictures don't catch colours halfway
        // between light and dark.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The theme controller is not part of the fixture, so a dark mode left on would carry over
    // into tests that run later.
    void TearDown() override {
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatsTest::TearDown();
    }
    // Lets time pass and handles the events due before grabbing. The appearance goes into the file
    // name, as in chats_list_dark.png, so the two runs don't overwrite each other.
    void shot(const QString& name) {
        clock.clock.advance(400);
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/chats_" + name + "_" + suffix + ".png"));
    }
    // A page holding the tab, as the home window's column shows it.
    template <typename W>
    W* host(W* body, const QString& title) {
        // Adding the body to the layout makes it a child of the page, which then owns it. The
        // returned pointer is good only as long as the page is open.
        auto* page = new ui::Page(title);
        page->bodyLayout()->addWidget(body);
        open(page, 400, 720);
        return body;
    }
    // The id joins the first four characters of the text with the sender: "ok" from bob gives
    // "m-okbob". Two messages from one sender that begin alike would share an id.
    static Json msg(const std::string& from, const std::string& text, int status = 2, qint64 seq = 3) {
        return {{"clientMsgID", "m-" + text.substr(0, 4) + from}, {"sendID", from}, {"status", status},
                {"seq", seq}, {"contentType", 101}, {"senderNickname", from == "alice" ? "Alice" : "Kai"},
                {"textElem", {{"content", text}}}};
    }
    // Fills the list with rows that differ in state: pinned, unread, mentioned, muted, draft,
    // failed, read and typing. Ages are taken back from the current clock, so the rows keep their
    // distance in time whenever the test runs.
    void seedList(Im& im) {
        const qint64 now = Clock::I().nowMs();
        const auto c = [&](const std::string& id, int type, const std::string& name, Json latest, qint64 ago,
                           Json extra = Json::object()) {
            // The peer or group is cut out of the id, so ids must keep their prefixes:
            // "si_alice_bob" without its first 9 characters is "bob", and "sg_team" without 3 is
            // "team".
            Json j = {{"conversationID", id}, {"conversationType", type}, {"showName", name},
                      {"userID", type == 1 ? id.substr(9) : ""}, {"groupID", type == 3 ? id.substr(3) : ""},
                      {"latestMsg", latest.dump()}, {"latestMsgSendTime", now - ago}};
            // Extra fields go in last and so replace a default of the same name.
            for (auto& [k, v] : extra.items()) j[k] = v;
            return imsdk::ImConversation(j);
        };
        std::vector<imsdk::ImConversation> list{
            c("si_alice_pin", 1, "Mira Chen", msg("pin", "See you at the station at eight"), 60'000, {{"isPinned", true}}),
            c("sg_team", 3, "Design team", msg("kai", "I pushed the new icons to the shared folder"), 120'000,
              {{"unreadCount", 12}, {"groupAtType", 1}}),
            c("si_alice_bob", 1, "Bob", msg("bob", "ok"), 300'000, {{"unreadCount", 1}}),
            c("si_alice_ty", 1, "Tomás Ybarra", msg("ty", "Sounds good!"), 3'600'000),
            c("sg_muted", 3, "Neighbourhood", msg("kai", "Lost cat near the park, grey with a red collar"),
              7'200'000, {{"unreadCount", 1200}, {"recvMsgOpt", 2}}),
            c("si_alice_dr", 1, "Dana Reed", msg("dr", "Can you send me the file?"), 86'400'000,
              {{"draftText", "Here is the draft of the"}}),
            c("si_alice_ff", 1, "Felix", msg("alice", "Did it arrive?", 3), 2 * 86'400'000),
            c("sg_book", 3, "Book club", msg("alice", "Next meeting on Thursday", 2, 8), 3 * 86'400'000),
            c("si_alice_an", 1, "Ann Lee", msg("alice", "Thanks a lot", 2), 9 * 86'400'000),
        };
        // Index 8 is Ann Lee, the last row. It is replaced by a copy whose message carries isRead,
        // which msg() doesn't set; a row inserted above would move the mark to another chat.
        imsdk::ImConversation read = list[8];
        Json m = msg("alice", "Thanks a lot");
        m["isRead"] = true;
        read.set("latestMsg", m.dump());
        list[8] = read;
        im.conversations.set(list);
        chats_tab::groupReads().update([](chats_tab::GroupReads& r) { r = {{"sg_book", {8, 5, 5}}}; });
        im.typing().show("si_alice_ty", Typing{"ty", "Tomás", "typing", false});
    }
};

TEST_P(ChatsShots, ChatList) {
    Im& im = start();
    // The hooks get the bare user id, so "pin" matches the conversation si_alice_pin. They are set
    // before the tab is built, so its first drawing can already use them.
    ui::chats::hooks().isCouple = [](const QString& peer) { return peer == "pin"; };
    ui::chats::hooks().streakBadge = [](const QString& peer) { return peer == "bob" ? QString("🔥 12") : QString(); };
    seedList(im);
    host(new ui::chats::ChatsTab, tr("components.tabBar.chats"));
    shot("list");
    // The same tab is pictured again after the folders are saved and after one is selected, which
    // shows that it follows both changes without being reopened.
    await(Folders::I().save({ChatFolder::fromJson({{"id", "f1"}, {"name", "Work"}, {"groups", true}}),
                             ChatFolder::fromJson({{"id", "f2"}, {"name", "Family"}, {"privates", true}})}));
    processEvents();
    shot("list_folders");
    Folders::I().selected.set(QString("f1"));
    processEvents();
    shot("list_folder_selected");
}

TEST_P(ChatsShots, EmptyList) {
    start();
    host(new ui::chats::ChatsTab, tr("components.tabBar.chats"));
    shot("list_empty");
}

TEST_P(ChatsShots, FolderPages) {
    Im& im = start();
    seedList(im);
    // "gone" matches none of the seeded conversations, so the pages have to cope with a folder
    // that names a chat no longer in the list.
    await(Folders::I().save({ChatFolder::fromJson({{"id", "f1"}, {"name", "Work"}, {"groups", true}}),
                             ChatFolder::fromJson({{"id", "f2"}, {"name", "Family"}, {"include", {"si_alice_bob", "gone"}}})}));
    open(new ui::chats::FoldersPage, 420, 760);
    shot("folders_page");
    // Index 1 is Family, the folder with the included chats, as saved just above.
    nav->push(new ui::chats::FolderEditPage(Folders::I().folders.get()[1]));
    processEvents();
    shot("folder_edit");
}

TEST_P(ChatsShots, ContactsAndAddFriend) {
    Im& im = start();
    Json list = Json::array();
    // The names begin with capitals, a small letter, a Chinese character and a digit, so the
    // picture shows how each kind is filed.
    for (const char* n : {"Ann Lee", "bob", "Bea", "Carlos", "张三", "123"})
        list.push_back({{"friendUserID", std::string("id-") + n}, {"userID", std::string("id-") + n}, {"nickname", n}});
    stub().seed({{"friends", list}});
    im.friendRequests.set(3);
    auto* tab = host(new ui::contacts::ContactsTab, tr("components.tabBar.contacts"));
    ASSERT_TRUE(waitUntil([&] { return tab->loaded(); }));
    shot("contacts");

    // The wildcard answers whatever name is looked up, so it is the reply and not the query that
    // decides who is shown.
    backend.server.replyJson("GET", "/biz/users/resolve/*",
                             {{"userID", "u2"}, {"nickname", "Bob Stone"}, {"username", "bob"}});
    auto* add = new ui::contacts::AddFriendPage;
    nav->push(add);
    processEvents();
    need<QLineEdit>(add, "friendQuery")->setText("@bob");
    // The search is awaited so that its result is on the page when the picture is taken.
    await(add->search());
    shot("add_friend");

    // Launched without waiting for its end, because the picture has to be taken while the menu is
    // open.
    ui::launch(add, ui::chats::new_chat::showNewChatMenu(add));
    processEvents();
    shot("new_chat_menu");
}

// Names the runs Light and Dark instead of by number. GoogleTest requires these suffixes to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Appearances, ChatsShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace fenk::test
