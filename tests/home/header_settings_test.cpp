// The header's new-group button and the tab settings' start-tab choice, as a
// user clicks them.
#include <QAbstractButton>
#include <QLabel>

#include "api/app_config.h"
#include "services/i18n.h"
#include "home/home_fixture.h"
#include "ui/home/home_services.h"
#include "ui/home/tab_settings_page.h"

namespace fenk::ui {
namespace {

// Restores the process-wide configuration and home services a test changes.
class HomeHeaderTest : public HomeTest {
protected:
    // The base fixture runs first; then copies of both global values are taken before the test
    // body can change them.
    void SetUp() override {
        HomeTest::SetUp();
        savedConfig_ = api::AppConfig::I().c();
        savedNewGroup_ = HomeServices::I().openNewGroup;
    }
    // The hook is put back before the base class tears the window down, because a test's hook may
    // hold references to locals of a test body that has already ended.
    void TearDown() override {
        HomeServices::I().openNewGroup = savedNewGroup_;
        api::AppConfig::I().config().set(savedConfig_);
        HomeTest::TearDown();
    }
    // Copies the current configuration and changes one field, so the other settings stay as they
    // were. Setting the whole value is what tells an open header about the change.
    void setChannels(bool on) {
        api::PublicConfig c = api::AppConfig::I().c();
        c.channels = on;
        api::AppConfig::I().config().set(c);
    }

private:
    api::PublicConfig savedConfig_;
    std::function<void(QWidget*)> savedNewGroup_;
};

TEST_F(HomeHeaderTest, NewGroupButtonFollowsAChannelsFlagThatArrivesLater) {
    setChannels(false);
    int groupsOpened = 0;
    // Counts instead of opening a page, so the test can tell a direct opening from a menu: the
    // count stays at 1 when the second click opens the menu and reaches 2 with the group entry.
    HomeServices::I().openNewGroup = [&](QWidget*) { ++groupsOpened; };
    open(1100);
    ASSERT_TRUE(test::click(root.get(), "newGroup"));
    EXPECT_EQ(groupsOpened, 1) << "without channels the button opens the new group page";

    setChannels(true);  // the server's configuration arrives after the header was built
    ASSERT_TRUE(test::click(root.get(), "newGroup"));
    EXPECT_EQ(groupsOpened, 1);
    ASSERT_NE(test::find(root.get(), "menu_channel"), nullptr) << "the menu offers a channel too";
    ASSERT_TRUE(test::click(root.get(), "menu_group"));
    EXPECT_EQ(groupsOpened, 2);
}

TEST_F(HomeHeaderTest, TheSidebarsConnectingLineFitsBesideItsButtons) {
    setChannels(true);
    // Set before the window is built, so the title has to fit the connection line in its very
    // first layout.
    im->conn.set(ConnState::offline);
    open(1100);
    auto* title = test::find<QLabel>(root.get(), "homeTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), i18n::t("conversations.connecting")) << "shown whole, not cut to \"Conn…\"";
    im->conn.set(ConnState::connected);
    // No events are processed after the change, so the title has to get its own font size back
    // within set() itself.
    EXPECT_EQ(title->font().pixelSize(), 17) << "the tab's title at its own size again";
}

TEST_F(HomeHeaderTest, ChoosingTheChosenStartTabAgainKeepsIt) {
    // Shows the settings page directly on the navigator without open(), so the fixture's home
    // pointer stays null in this test.
    root = std::make_unique<Navigator>();
    root->push(new TabSettingsPage);
    test::showSized(root.get(), 420, 760);
    // A missing row counts as unchecked; the positive checks therefore also prove that the row
    // exists.
    auto checked = [&](const char* name) {
        auto* row = test::find<QAbstractButton>(root.get(), name);
        return row && row->isChecked();
    };
    ASSERT_TRUE(checked("open-chats"));
    ASSERT_TRUE(test::click(root.get(), "open-chats"));
    EXPECT_TRUE(checked("open-chats")) << "a second click on the chosen row keeps it chosen";
    EXPECT_EQ(TabPrefs::layout().get().open, "chats");
    // The chosen tab comes from the default layout here. Clicking it must not write that default
    // out as if it were the user's choice.
    EXPECT_FALSE(prefs.contains("tabBar")) << "nothing changed, nothing stored";

    ASSERT_TRUE(test::click(root.get(), "open-square"));
    EXPECT_TRUE(checked("open-square"));
    EXPECT_FALSE(checked("open-chats"));
    EXPECT_EQ(TabPrefs::layout().get().open, "square");
    // The same repeat click, this time on a choice that has been stored rather than on the
    // default.
    ASSERT_TRUE(test::click(root.get(), "open-square"));
    EXPECT_TRUE(checked("open-square"));
    EXPECT_EQ(TabPrefs::layout().get().open, "square");
}

}  // namespace
}  // namespace fenk::ui
