// Start-up's actions reach the home window: a clicked notice opens its chat,
// a link handed in while signed out opens its page after sign-in.
#include "app/app_shell.h"
#include "app/home_wiring.h"
#include "app/root_view.h"
#include "engine/next_frame.h"
#include "im/im_fixture.h"
#include "services/share_link.h"
#include "services/tab_prefs.h"
#include "support/ui_helpers.h"
#include "ui/home/home_page.h"
#include "ui/home/home_services.h"
#include "ui/kit/navigator.h"
#include "ui/nav/split.h"

#include <QLabel>

namespace fenk::test {
namespace {

// The tests put together the shell, the home wiring and the root view, then use start-up's entry
// points and look at where the page lands. Width decides that: at 600 a page is pushed over the
// home window on the root navigator, at 1100 chats and links open in the pane beside the list.
// Preferences, link hosts and the split state are process-wide, so the fixture sets them before a
// test and puts them back once the widgets are gone.
class HomeWiringTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        Preferences::setInstance(&prefs);
        TabPrefs::resetForTests();
        savedHosts_ = share_link::linkHosts();
        // Makes zolva.test one of the app's own hosts, which the link in the last test relies on.
        share_link::setLinkHosts({QUrl("https://api.zolva.test"), "zolva.test"});
    }
    void TearDown() override {
        // The shell holds a plain pointer to the root view, and widgets may still be queued for
        // deletion. Both are taken apart and the queue emptied before the shared split state is
        // reset.
        root_.reset();
        shell_.reset();
        flushDeletes();
        split::pane().set(std::nullopt);
        split::wide().set(false);
        share_link::setLinkHosts(savedHosts_);
        TabPrefs::resetForTests();
        Preferences::setInstance(nullptr);
        ImTest::TearDown();
    }
    // Builds and shows the window in start-up's order: shell, wiring, root view, then the root
    // handed to the shell. A label stands for the sign-in page, while the home screen is the real
    // one. The builders keep a reference to im, which must outlive the root view.
    app::AppShell& shellFor(Im& im, int width) {
        shell_ = std::make_unique<app::AppShell>(im);
        app::wireHome(*shell_);
        root_ = std::make_unique<app::RootView>(
            im, [](std::optional<QString>, QWidget*) -> QWidget* { return new QLabel("signIn"); },
            [&im](QWidget* parent) -> QWidget* { return app::homeScreen(im, parent); });
        shell_->setRoot(root_.get());
        showSized(root_.get(), width, 720);
        return *shell_;
    }
    ui::Navigator* nav() { return root_->navigator(); }
    // The id of the chat in the side pane, or an empty string when the pane is closed.
    QString paneChat() {
        const auto& p = split::pane().get();
        return p ? p->chatID() : QString();
    }

    std::unique_ptr<app::AppShell> shell_;
    std::unique_ptr<app::RootView> root_;
    share_link::LinkHosts savedHosts_;
};

TEST_F(HomeWiringTest, HeaderActionsOpenTheAddFriendPageAndTheContactsShortcut) {
    Im& im = bootWith({account("alice")});
    shellFor(im, 600);
    await(im.connect());
    settle();
    auto* home = find(root_.get(), "homePage");
    ASSERT_NE(home, nullptr);
    ui::HomeServices::I().openAddFriend(home);
    // Depth counts the home window itself, so 2 means one page on top of it.
    ASSERT_TRUE(waitUntil([&] { return nav()->depth() == 2; }));
    EXPECT_EQ(nav()->top()->objectName(), "addFriendPage");
    // No parent is passed, so the button belongs to the test.
    std::unique_ptr<QWidget> button(ui::HomeServices::I().contactsButton(nullptr));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), "chats-contacts");
}

TEST_F(HomeWiringTest, TheWideHeadersNewChatButtonOffersThePublicDirectory) {
    Im& im = bootWith({account("alice")});
    shellFor(im, 1100);
    await(im.connect());
    settle();
    ASSERT_TRUE(click(root_.get(), "startChat"));
    ASSERT_TRUE(waitUntil([&] { return find(root_.get(), "newChatMenu") != nullptr; }))
        << "the wide layout offers the same menu as the narrow one";
    EXPECT_NE(find(root_.get(), "newChat_public"), nullptr);
    EXPECT_NE(find(root_.get(), "newChat_addFriend"), nullptr);
}

TEST_F(HomeWiringTest, AClickedNoticeOpensItsChat) {
    Im& im = bootWith({account("alice")});
    auto& shell = shellFor(im, 1100);
    ASSERT_NE(find(root_.get(), "homePage"), nullptr);
    await(im.connect());
    settle();
    const auto bob = await(im.conversationFor("bob"));
    const QString id = QString::fromStdString(bob.conversationID());

    nav()->push(new QLabel("covering page"));
    await(shell.openConversation(id));
    EXPECT_EQ(nav()->depth(), 1) << "what covered the home window is closed";
    EXPECT_EQ(paneChat(), id) << "wide: the chat opens beside the list";

    // The pane is emptied and the window narrowed before the same chat is opened again; otherwise
    // it would still be in the pane from the wide half. The events are run so the new width takes
    // effect first.
    split::pane().set(std::nullopt);
    root_->resize(600, 720);
    processEvents();
    await(shell.openConversation(id));
    ASSERT_EQ(nav()->depth(), 2) << "narrow: the chat covers the home window";
    EXPECT_EQ(nav()->top()->objectName(), "chatPage");
}

TEST_F(HomeWiringTest, ALinkReceivedWhileSignedOutOpensItsPageAfterSignIn) {
    // Starts with no account, so there is no home window to open the link in and the shell has to
    // keep it.
    Im& im = bootWith({});
    auto& shell = shellFor(im, 1100);
    shell.openLink(QString("https://zolva.test/c/news_room"));
    EXPECT_EQ(shell.pendingLink(), QString("https://zolva.test/c/news_room"));

    await(im.signIn({.userID = "alice", .imToken = "tok-alice", .chatToken = "c"}, "alice@x"));
    // The shell is told of the sign-in by hand; a few frames then pass so the home window can be
    // built and the kept link opened in its pane.
    shell.signedInChanged();
    for (int i = 0; i < 3; ++i) await(nextFrame());
    processEvents();
    ASSERT_NE(find(root_.get(), "homePage"), nullptr);
    auto* pane = split::paneNavigator();
    ASSERT_NE(pane, nullptr);
    // The path /c/news_room is split in two: /c/ selects the channel page and news_room becomes
    // its value.
    EXPECT_EQ(pane->top()->objectName(), "link:channel");
    EXPECT_EQ(pane->top()->property("linkValue").toString(), "news_room");
}

}  // namespace
}  // namespace fenk::test
