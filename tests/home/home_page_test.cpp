// The home window: its two layouts, the tab bars and their badges, the tab
// rules and the in-app shortcuts.
#include <QApplication>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>

#include "desktop/desktop_keys.h"
#include "home/home_fixture.h"
#include "ui/home/home_tabs.h"
#include "ui/home/tab_strip.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/nav/pane_host.h"

namespace fenk::ui {
namespace {

// Returns tab numbers in the order shown, not positions. The numbers are fixed: 0 is chats, 1
// contacts, 3 moments, 4 the square, and 2 the tab that the settings shortcut opens. Moving or
// hiding tabs changes the order of this list, not the numbers in it.
std::vector<int> tabsOf(const TabStrip* strip) {
    std::vector<int> out;
    for (const auto& item : strip->items()) out.push_back(item.tab);
    return out;
}

TEST_F(HomeTest, LayoutFlipsAt900AndCarriesTheOpenPaneOver) {
    // Exactly 900 is already wide; the resize to 899 below tests the other side of the limit.
    open(900);
    EXPECT_TRUE(split::wide().get());
    EXPECT_TRUE(test::find(home, "sidebar")->isVisible());
    EXPECT_TRUE(test::find(home, "paneHost")->isVisible());
    EXPECT_FALSE(test::find(home, "home-tabs")->isVisible());

    split::showChat(root.get(), chatNamed("c1"));
    auto* nested = split::paneNavigator();
    ASSERT_NE(nested, nullptr);
    // A second page over the chat in the pane, there to show that narrowing carries over the chat
    // alone.
    nested->push(new Page("stacked"));

    root->resize(899, 720);
    test::processEvents();
    EXPECT_FALSE(split::wide().get());
    // The chat now covers the home page, so isVisible() would be false for anything on it.
    // isVisibleTo(home) asks whether the bar would show if the home page did.
    EXPECT_TRUE(test::find(home, "home-tabs")->isVisibleTo(home)) << "narrow bars, under the chat";
    EXPECT_FALSE(split::pane().get().has_value()) << "the pane is emptied";
    ASSERT_EQ(root->depth(), 2) << "the chat stays open, its stacked page does not";
    EXPECT_EQ(root->top()->objectName(), "chat:c1");

    root->resize(1000, 720);
    test::processEvents();
    EXPECT_TRUE(split::wide().get());
    EXPECT_EQ(root->depth(), 1) << "widening shows the chat beside the list again";
    ASSERT_TRUE(split::pane().get().has_value());
    EXPECT_EQ(split::pane().get()->chatID(), "c1");
    EXPECT_TRUE(test::find(home, "paneHost")->isVisible());

    // A chat opened while narrow goes into the pane too.
    root->resize(700, 720);
    // Narrowing has put c1 back on the root navigator before c2 is opened. Widening must then
    // leave the home page alone there, with c2, the latest chat, in the pane.
    test::processEvents();
    split::showChat(root.get(), chatNamed("c2"));
    root->resize(1100, 720);
    test::processEvents();
    EXPECT_EQ(root->depth(), 1);
    ASSERT_TRUE(split::pane().get().has_value());
    EXPECT_EQ(split::pane().get()->chatID(), "c2");
}

TEST_F(HomeTest, APageInThePaneIsCarriedOverAsItIs) {
    open(1100);
    auto* page = new Page("Profile");
    page->setObjectName("profile");
    split::placePage(root.get(), page);
    // A QPointer turns null when its widget is destroyed. Flushing the deferred deletions before
    // the check catches a page that was merely scheduled for deletion.
    QPointer<QWidget> kept = page;
    root->resize(700, 720);
    test::processEvents();
    test::flushDeletes();
    ASSERT_FALSE(kept.isNull()) << "the same page, not a copy";
    EXPECT_EQ(root->top(), kept.data());
}

TEST_F(HomeTest, TabBarsFollowTheLayoutAndCapTheirBadges) {
    open(1100);
    auto* desk = test::find<TabStrip>(home, "deskTabs");
    auto* bottom = home->findChild<TabStrip*>("home-tabs");
    EXPECT_EQ(tabsOf(desk), (std::vector<int>{0, 5, 3, 4, 2})) << "contacts hidden by default";

    // Shows contacts (1) and hides 5. Contacts takes its place before tab 2, so {0, 5, 3, 4, 2}
    // becomes {0, 3, 4, 1, 2}.
    TabPrefs::save(TabPrefs::layout().get().withHidden(1, false).withHidden(5, true));
    EXPECT_EQ(tabsOf(desk), (std::vector<int>{0, 3, 4, 1, 2}));
    EXPECT_EQ(tabsOf(bottom), tabsOf(desk));

    // The friends' timeline is reached from its own entry.
    QTest::mouseClick(desk, Qt::LeftButton, {}, desk->tabRect(3).center());
    // tabRect takes a tab number, not a position: in the current order position 3 holds tab 1, yet
    // the click selects tab 3.
    EXPECT_EQ(home->currentTab(), 3);
    EXPECT_TRUE(test::find(home, "momentsTab")->isVisible());
    EXPECT_FALSE(test::find(home, "momentsTab")->findChild<QWidget*>("momentsComposeButton")->isVisible())
        << "wide, the sidebar's header holds the tab's buttons";

    home_page::chatsBadge().set(150);
    im->friendRequests.set(150);
    // With no group invites, the contacts badge comes from the 150 friend requests alone.
    im->groupInvites.set(0);
    EXPECT_EQ(desk->badgeShown(0), "99+");
    EXPECT_EQ(desk->badgeShown(1), "99+");
    EXPECT_EQ(bottom->badgeShown(1), "150") << "the narrow contacts badge is not capped";
    EXPECT_EQ(bottom->badgeShown(0), "99+") << "the open chats tab keeps its unread count";
    // Selecting contacts clears its badge in the narrow bar, while the chats badge stays, as it
    // counts unread messages and not something the tab has just shown.
    home->setTab(1);
    EXPECT_EQ(bottom->badgeShown(1), "") << "another selected destination shows no badge";
    EXPECT_EQ(bottom->badgeShown(0), "99+");
    home->setTab(0);
    EXPECT_EQ(desk->badgeShown(2), "");
    // This count is process-wide and the fixture's TearDown does not touch it, so it is put back
    // to zero here for the tests that follow.
    home_page::chatsBadge().set(0);
}

// The connection line ("Connecting…") is centred in the sidebar's header and
// shortened only where the header's buttons leave no room.
TEST_F(HomeTest, TheConnectionLineIsNotCutByTheHeaderButtons) {
    open(1100);
    auto* header = test::need(home, "sidebarHeader");
    auto* title = test::need<QLabel>(header, "homeTitle");
    ASSERT_TRUE(header && title);
    // Hiding the contacts tab adds a contacts button to the header, which leaves less room for the
    // title; both arrangements have to fit the line.
    for (bool contactsHidden : {true, false}) {
        SCOPED_TRACE(contactsHidden ? "contacts button in the header" : "contacts tab");
        TabPrefs::save(TabPrefs::layout().get().withHidden(1, contactsHidden));
        for (ConnState state : {ConnState::connecting, ConnState::syncing, ConnState::failed}) {
            im->conn.set(state);
            test::processEvents();
            // The tooltip carries the full text, so a shortened title would differ from it.
            EXPECT_EQ(title->text(), title->toolTip()) << "not shortened";
            for (auto* button : header->findChildren<QAbstractButton*>()) {
                if (!button->isVisible()) continue;
                // A button may sit inside a nested container, so its position is mapped to the
                // header before it is compared with the title.
                const QRect at(button->mapTo(header, QPoint()), button->size());
                EXPECT_FALSE(title->geometry().intersects(at)) << button->objectName().toStdString();
            }
        }
        // Back to connected, so the second round starts from the ordinary title and not from the
        // last connection line.
        im->conn.set(ConnState::connected);
    }
}

TEST_F(HomeTest, ARebuildForTheSameUserKeepsTheTabInUse) {
    open(1100);
    home->setTab(2);
    // What the root view does on a language switch: a new home window replaces the old.
    auto* again = new HomePage(*im);
    // The new window was built while the old one still existed, on the same Im; the replacement
    // must not send it back to the start tab.
    root->replace(again);
    test::processEvents();
    EXPECT_EQ(again->currentTab(), 2);
    // Keeps the fixture's pointer on the window that is now in the navigator.
    home = again;
}

// Zero and negative counts give an empty text. A count equal to the cap is shown as it is, and one
// above it as the cap with a plus: 99 gives "99", 100 gives "99+". A cap of 0 means no limit, so
// 150 stays "150".
TEST_F(HomeTest, BadgeTextCaps) {
    struct Case {
        qint64 n;
        int cap;
        const char* text;
    };
    const std::vector<Case> cases = {{0, 99, ""},      {-3, 99, ""},       {1, 99, "1"},
                                     {99, 99, "99"},   {100, 99, "99+"},  {999, 999, "999"},
                                     {1000, 999, "999+"}, {150, 0, "150"}};
    for (const auto& c : cases)
        EXPECT_EQ(home_page::badgeText(c.n, c.cap), c.text) << c.n << " cap " << c.cap;
}

// The second save starts from the layout the first one stored, so 5 remains hidden while 4 is
// hidden too. Losing the open tab is what moves the selection, and it goes to chats (0).
TEST_F(HomeTest, AHiddenCurrentTabFallsBackToChats) {
    open(1100);
    home->setTab(4);
    TabPrefs::save(TabPrefs::layout().get().withHidden(5, true));
    EXPECT_EQ(home->currentTab(), 4) << "hiding another tab only changes the bar";
    TabPrefs::save(TabPrefs::layout().get().withHidden(4, true));
    EXPECT_EQ(home->currentTab(), 0);
}

TEST_F(HomeTest, StartTabAppliesUntilTheUserPicks) {
    // Written straight to the preferences before open(), as a choice left by an earlier run would
    // be. "square" is tab 4.
    prefs.setString("tabBar", TabLayout{}.withOpen("square").encode());
    open(1100);
    EXPECT_EQ(home->currentTab(), 4);
    // Landing on the start tab does not count as a pick. The setTab(2) below does, and it is also
    // recorded as the last tab.
    EXPECT_FALSE(home->picked());
    EXPECT_FALSE(test::find(home, "sidebarHeader")->isVisible()) << "the square has no header";
    home->setTab(2);
    EXPECT_TRUE(home->picked());
    EXPECT_EQ(TabPrefs::lastTab(), std::optional<int>(2));
}

// A start builds the chats tab and the start tab only; any other is built
// when first shown, laid out for the window as if it had been there all along.
TEST_F(HomeTest, TabsAreBuiltWhenFirstShown) {
    prefs.setString("tabBar", TabLayout{}.withOpen("square").encode());
    open(700);
    EXPECT_TRUE(home->findChild<QWidget*>("chatsColumn"));
    auto* square = home->findChild<QWidget*>("square-page");
    ASSERT_TRUE(square);
    EXPECT_TRUE(square->isVisible());
    // None of these widgets may exist yet, not even hidden: findChild finds hidden children as
    // well.
    for (const char* later : {"contactsTab", "meTab", "momentsTab", "usTab"}) {
        EXPECT_FALSE(home->findChild<QWidget*>(later)) << later << " is built before it is shown";
    }
    home->setTab(3);
    auto* moments = home->findChild<QWidget*>("momentsTab");
    ASSERT_TRUE(moments);
    EXPECT_TRUE(moments->isVisible());
    EXPECT_FALSE(square->isVisible());
    // The window has not been resized since this tab was built, so the tab must have been given
    // the narrow layout on creation and not by a later resize.
    EXPECT_EQ(moments->property("narrow"), QVariant(true));
    // Narrow, the home window shows no bar on this tab: the tab's own bar
    // offers the menu and the way to post.
    auto* compose = moments->findChild<QWidget*>("momentsComposeButton");
    ASSERT_TRUE(compose);
    EXPECT_TRUE(compose->isVisible());
    EXPECT_TRUE(moments->findChild<QWidget*>("momentsMenuButton")->isVisible());
    home->setTab(4);
    // Comparing pointers shows that returning to the square reuses the widget from the start and
    // does not build another.
    EXPECT_EQ(home->findChild<QWidget*>("square-page"), square) << "each tab is built once";
    EXPECT_TRUE(square->isVisible());
}

class HomeKeysTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // Shortcuts are looked up in a process-wide table, filled here with the defaults so that
        // the keys below have a known meaning.
        DesktopKeys::bindings().set(shortcuts::defaultBindings());
        open(1100);
        // The eight chats arrive after the window is built, so the shortcuts have to follow the
        // current list.
        setChats(8);
    }
    // Delivers the key to the focused widget inside the home page, or to the home page itself when
    // the focus is elsewhere or nowhere. A dialog or page on top therefore does not shield the
    // home page from the key, and the page has to decide by itself whether to act. The repeat flag
    // marks the event as coming from a held key.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : home;
        if (!home->isAncestorOf(target)) target = home;
        QApplication::sendEvent(target, &event);
        test::processEvents();
    }
};

TEST_F(HomeKeysTest, JumpsToChatsOneToNine) {
    // Starts away from chats, so the jump also has to switch the tab back.
    home->setTab(2);
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(paneChat(), "c3");
    EXPECT_EQ(home->currentTab(), 0);

    // The pane is emptied first; otherwise c3 would still be open and an ignored key could not be
    // told from one that opened it again.
    split::closePaneChat();
    press(Qt::Key_3, Qt::ControlModifier, true);
    EXPECT_EQ(paneChat(), "") << "a held jump opens once";
    press(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(paneChat(), "") << "Ctrl+Shift+3 is no jump";
    press(Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(paneChat(), "") << "only eight chats";
}

TEST_F(HomeKeysTest, PreviousAndNextWalkTheListAndStopAtItsEnds) {
    struct Step {
        int key;
        bool repeat;
        const char* shown;
    };
    // With nothing open, Down starts at c1. Held keys go on stepping here, unlike the numbered
    // jumps, and the last Up finds c1 already first and stays there.
    const std::vector<Step> steps = {
        {Qt::Key_Down, false, "c1"}, {Qt::Key_Down, true, "c2"}, {Qt::Key_Down, true, "c3"},
        {Qt::Key_Up, true, "c2"},    {Qt::Key_Up, false, "c1"},  {Qt::Key_Up, false, "c1"},
    };
    for (const auto& s : steps) {
        press(s.key, Qt::AltModifier, s.repeat);
        EXPECT_EQ(paneChat(), s.shown);
    }
    split::closePaneChat();
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(paneChat(), "c8") << "with nothing open, previous goes to the last chat";
}

TEST_F(HomeKeysTest, SettingsSearchAndClose) {
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(home->currentTab(), 2);
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(home->currentTab(), 0);

    split::showChat(root.get(), chatNamed("c2"));
    // Puts the pane two pages deep, so the first Escape takes it from depth 2 to 1 with the chat
    // still open.
    split::paneNavigator()->push(new Page("info"));
    press(Qt::Key_Escape);
    EXPECT_EQ(paneChat(), "c2");
    EXPECT_EQ(split::paneNavigator()->depth(), 1) << "first the page over the chat";
    press(Qt::Key_Escape);
    EXPECT_FALSE(split::pane().get().has_value()) << "then the chat";
}

TEST_F(HomeKeysTest, NothingActsWhileSomethingCoversTheWindow) {
    auto dialog = showDialog<int>(home, new QWidget);
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(paneChat(), "");
    // Closes the dialog through its modal route; awaiting the task then makes sure it has ended
    // before the next part starts.
    qobject_cast<ModalRoute*>(root->overlay()->entries(Overlay::Layer::Modal).front())->dismiss();
    test::await(std::move(dialog));

    root->push(new Page("over"));
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(paneChat(), "");
    root->pop();
    // The same key works once nothing covers the window, which shows that the covers, and not a
    // missing binding, stopped the earlier presses.
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(paneChat(), "c1");
}

}  // namespace
}  // namespace fenk::ui
