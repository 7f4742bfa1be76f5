// Navigation over real navigators: the root stack with a stand-in home
// window whose sidebar and right pane sit side by side.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPushButton>

#include "support/ui_helpers.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/kit/page.h"
#include "ui/nav/keep_typing.h"
#include "ui/nav/nav.h"
#include "ui/nav/pane_host.h"
#include "ui/nav/split.h"
#include "ui/widgets/common.h"

namespace fenk::ui {
namespace {

// Builds a real Navigator with a FakeHome at its bottom and checks where a pushed page lands, when
// the pushing task completes and with which value. In wide mode pages from the sidebar go to the
// nested navigator that paneTop() reads. In narrow mode they go on the root stack. The tests share
// process-wide state: split::pane(), split::wide(), the chat page factory and the conversation
// lookup. SetUp and TearDown therefore reset it around each test.
imsdk::ImConversation conversationNamed(const std::string& id) {
    return imsdk::ImConversation(Json{{"conversationID", id}, {"showName", "Name " + id}});
}

Page* namedPage(const QString& name) {
    auto* page = new Page(name);
    page->setObjectName(name);
    return page;
}

// Sidebar on the left, the right pane beside it, like the wide home window.
class FakeHome : public Page {
public:
    FakeHome() : Page(QString()) {
        setObjectName("home");
        auto* row = new QHBoxLayout;
        sidebar = new QWidget(body());
        sidebar->setObjectName("sidebar");
        row->addWidget(sidebar);
        pane = new PaneHost(body());
        row->addWidget(pane, 1);
        bodyLayout()->addLayout(row);
    }
    QWidget* sidebar;
    PaneHost* pane;
};

class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        split::pane().set(std::nullopt);
        split::wide().set(true);
        // The object name carries the conversation id, so a test can tell which chat is on top:
        // "si_a_b" gives "chat:si_a_b".
        nav::setChatPageFactory([](const imsdk::ImConversation& c) {
            auto* page = new Page(QString::fromStdString(c.showName()), "chat");
            page->setObjectName("chat:" + QString::fromStdString(c.conversationID()));
            return page;
        });
        root = std::make_unique<Navigator>();
        home = new FakeHome;
        root->push(home);
        test::showSized(root.get(), 1100, 700);
    }
    // The lookup must be cleared because one test installs a lambda that refers to a local
    // variable of that test. Deferred deletions are flushed after the root goes, so no page from
    // this test lives on into the next.
    void TearDown() override {
        split::pane().set(std::nullopt);
        split::wide().set(false);
        nav::setChatPageFactory({});
        nav::setConversationLookup({});
        root.reset();
        test::flushDeletes();
    }
    // Returns null while there is no nested navigator, so tests assert on it before reading the
    // name.
    QWidget* paneTop() {
        auto* nested = split::paneNavigator();
        return nested ? nested->top() : nullptr;
    }

    std::unique_ptr<Navigator> root;
    FakeHome* home = nullptr;
};

// The boundary itself counts as wide. NaN compares false with every number and so ends up narrow.
TEST_F(NavTest, WideAndNarrowAtTheBoundary) {
    EXPECT_TRUE(split::isWide(900.0));
    EXPECT_FALSE(split::isWide(899.9));
    EXPECT_FALSE(split::isWide(std::nan("")));
}

TEST_F(NavTest, PushFromTheSidebarLandsInThePaneAndCompletesAtOnce) {
    // The sidebar lies outside the pane, so the caller gets an empty result straight away and
    // cannot wait for a value from this page.
    auto result = nav::push<QString>(home->sidebar, namedPage("profile"));
    EXPECT_EQ(test::await(std::move(result)), std::nullopt) << "completes before the page closes";
    EXPECT_EQ(root->depth(), 1);
    ASSERT_NE(paneTop(), nullptr);
    EXPECT_EQ(paneTop()->objectName(), "profile");
    EXPECT_TRUE(paneTop()->isVisible());
}

TEST_F(NavTest, PushInsideThePaneStacksThereAndReturnsItsValue) {
    test::await(nav::push<QString>(home->sidebar, namedPage("profile")));
    QWidget* profile = paneTop();
    auto* picker = namedPage("picker");
    // The source widget decides the target: profile sits in the pane, so picker stacks on it
    // there, the root stays at depth 1, and the value given to finish() reaches the caller.
    auto result = nav::push<QString>(profile, picker);
    EXPECT_EQ(split::paneNavigator()->depth(), 2);
    EXPECT_EQ(root->depth(), 1);
    picker->finish(QString("blue"));
    EXPECT_EQ(test::await(std::move(result)), std::optional<QString>("blue"));
}

TEST_F(NavTest, NarrowPushCoversTheHomeAndReturnsItsValue) {
    split::wide().set(false);
    auto* picker = namedPage("picker");
    auto pushed = nav::push<int>(home->sidebar, picker);
    EXPECT_EQ(root->top(), picker);
    picker->finish(7);
    EXPECT_EQ(test::await(std::move(pushed)), std::optional<int>(7));

    auto* other = namedPage("other");
    // In narrow mode showPage uses the navigator it is given and leaves the pane state empty, so
    // its result can be awaited like that of a push.
    auto shown = split::showPage<int>(root.get(), other);
    EXPECT_EQ(root->top(), other);
    EXPECT_FALSE(split::pane().get().has_value());
    other->finish(3);
    EXPECT_EQ(test::await(std::move(shown)), std::optional<int>(3));
}

TEST_F(NavTest, ShowingTheSameChatPopsOnlyItsOwnPages) {
    // The counter is not reset between tests, so the check compares with its starting value.
    const int before = keep_typing::chatPicked().get();
    split::showChat(root.get(), conversationNamed("si_a_b"));
    // A QPointer turns null when its widget is deleted. That separates a chat page that was kept
    // from a new one with the same name.
    QPointer<QWidget> chat = paneTop();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->objectName(), "chat:si_a_b");
    auto info = nav::push<bool>(chat, namedPage("info"));
    EXPECT_EQ(split::paneNavigator()->depth(), 2);

    split::showChat(root.get(), conversationNamed("si_a_b"));
    EXPECT_EQ(paneTop(), chat.data()) << "the same chat stays";
    EXPECT_EQ(split::paneNavigator()->depth(), 1);
    // The info page was popped without finish(), so its task completes with no value instead of
    // hanging.
    EXPECT_EQ(test::await(std::move(info)), std::nullopt);

    split::showChat(root.get(), conversationNamed("sg_g1"));
    // The replaced page is deleted later, not at once, so the pointer is null only after the
    // flush.
    test::flushDeletes();
    EXPECT_TRUE(chat.isNull()) << "another chat replaces the pane";
    EXPECT_EQ(paneTop()->objectName(), "chat:sg_g1");
    EXPECT_EQ(keep_typing::chatPicked().get(), before + 3) << "every call counts, repeats too";
}

// Both a page on the root and a modal cover the home at first. Showing a chat takes the root back
// to depth 1 and completes the dialog with no value.
TEST_F(NavTest, ShowChatClosesWhatCoversTheHome) {
    root->push(namedPage("over"));
    auto dialog = showDialog<int>(home, new QWidget);
    ASSERT_TRUE(root->overlay()->hasModal());
    split::showChat(root.get(), conversationNamed("si_a_b"));
    EXPECT_EQ(root->depth(), 1);
    EXPECT_EQ(test::await(std::move(dialog)), std::nullopt);
    EXPECT_FALSE(root->overlay()->hasModal());

    split::wide().set(false);
    split::showChat(root.get(), conversationNamed("si_a_c"));
    EXPECT_EQ(root->top()->objectName(), "chat:si_a_c") << "narrow pushes the chat";
}

TEST_F(NavTest, ClosePaneChatEmptiesOnlyForItsOwnChat) {
    // The id is the argument to closePaneChat. With an id, the pane empties only if it shows that
    // chat, so "si_2" leaves "si_1" open and a plain page never matches. With no id, whatever is
    // shown goes.
    struct Case {
        const char* what;
        std::function<void()> fill;
        std::optional<QString> id;
        bool emptied;
    };
    const std::vector<Case> cases = {
        {"another chat's id", [] { split::showChat(nullptr, conversationNamed("si_1")); },
         QString("si_2"), false},
        {"a page with an id", [] { split::placePage(nullptr, new Page("p")); }, QString("si_1"),
         false},
        {"the shown chat's id", [] { split::showChat(nullptr, conversationNamed("si_1")); },
         QString("si_1"), true},
        {"no id, a chat", [] { split::showChat(nullptr, conversationNamed("si_1")); },
         std::nullopt, true},
        {"no id, a page", [] { split::placePage(nullptr, new Page("p")); }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fill();
        split::closePaneChat(c.id);
        EXPECT_EQ(!split::pane().get().has_value(), c.emptied);
        // The placeholder must be visible exactly when the pane holds nothing.
        EXPECT_EQ(test::find(home, "emptyPane")->isVisible(), c.emptied);
        // Empties the pane after the cases that kept it, so each case starts alike.
        split::pane().set(std::nullopt);
    }
}

TEST_F(NavTest, OpenChatShowsTheChatOrReportsTheFailure) {
    nav::setConversationLookup([](QString userID, QString) -> QCoro::Task<imsdk::ImConversation> {
        if (userID == "ghost") throw std::runtime_error("no such user");
        co_return conversationNamed("si_me_" + userID.toStdString());
    });
    test::await(nav::openChat(home->sidebar, "bob"));
    EXPECT_EQ(paneTop()->objectName(), "chat:si_me_bob");

    // The exception from the lookup does not reach the awaiting caller. It ends as a single toast
    // on the root overlay.
    test::await(nav::openChat(home->sidebar, "ghost"));
    EXPECT_EQ(paneTop()->objectName(), "chat:si_me_bob") << "the pane stays as it was";
    auto toasts = root->overlay()->entries(Overlay::Layer::Toast);
    ASSERT_EQ(toasts.size(), 1);
}

TEST_F(NavTest, OpenChatFromAClosedPageShowsNothing) {
    // Holds the lookup suspended until the test completes it, which lets the calling page close in
    // the middle of openChat.
    Completer<imsdk::ImConversation> gate;
    nav::setConversationLookup([&gate](QString, QString) -> QCoro::Task<imsdk::ImConversation> {
        QCoro::Task<imsdk::ImConversation> wait = gate.future();
        imsdk::ImConversation c = co_await std::move(wait);
        co_return c;
    });
    auto* page = namedPage("caller");
    root->push(page);
    auto opening = nav::openChat(page, "bob");
    // The pop has to come before the gate completes: openChat then resumes with its page already
    // closed and must leave the pane empty.
    root->pop();
    gate.complete(conversationNamed("si_me_bob"));
    test::await(std::move(opening));
    EXPECT_FALSE(split::pane().get().has_value());
}

}  // namespace
}  // namespace fenk::ui
