/*
 * Pushes pages onto a Navigator and checks what the awaiting caller receives when a page finishes,
 * is backed out of or is removed. The fixture supplies a shown navigator with one base page, so a
 * depth of 1 means that what was pushed is gone. Results are awaited after the page has closed,
 * and fake time drives the page that loads with a delay. The final test covers a view that
 * rebuilds its child when its key changes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/fake_clock.h"
#include "support/ui_helpers.h"
#include "ui/kit/keyed_view.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"

namespace fenk::ui {
namespace {

Page* namedPage(const QString& name) {
    auto* page = new Page(name);
    page->setObjectName(name);
    return page;
}

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        nav = std::make_unique<Navigator>();
        nav->push(namedPage("home"));
        // The navigator is shown at a real size because isVisible() on the back button is false
        // while an ancestor is hidden.
        test::showSized(nav.get(), 420, 640);
    }
    std::unique_ptr<Navigator> nav;
};

TEST_F(NavigatorTest, PushIsAwaitedForTheResultThePageClosesWith) {
    auto* picker = namedPage("picker");
    auto* choose = new QPushButton("Blue", picker->body());
    choose->setObjectName("choose");
    QObject::connect(choose, &QPushButton::clicked, picker,
                     [picker] { picker->finish(QString("blue")); });

    auto result = nav->pushFor<QString>(picker);
    EXPECT_EQ(nav->top(), picker);
    EXPECT_TRUE(test::find(nav.get(), "appBarBack")->isVisible());
    ASSERT_TRUE(test::click(nav.get(), "choose"));
    EXPECT_EQ(test::await(std::move(result)), std::optional<QString>("blue"));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->top()->objectName(), "home");
}

TEST_F(NavigatorTest, PagesLeavingWithoutAResultResolveWithNothing) {
    struct Case {
        const char* how;
        std::function<void(Navigator&)> act;
    };
    // In the last case the page closes with an int while the caller waits for a QString; the
    // mismatch resolves to nothing instead of being converted.
    const std::vector<Case> cases = {
        {"back button", [](Navigator& n) { test::click(&n, "appBarBack"); }},
        {"escape", [](Navigator& n) { test::pressKey(n.top(), Qt::Key_Escape); }},
        {"pop to first", [](Navigator& n) { n.popToFirst(); }},
        {"replaced", [](Navigator& n) { n.replace(namedPage("other")); }},
        {"result of another type", [](Navigator& n) { n.pop(42); }},
    };
    // One navigator serves the cases in turn, so each round first strips leftovers: the replaced
    // case ends with "other" above "home", depth 2, and the loop below brings it back to 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        while (nav->depth() > 1) nav->pop();
        auto result = nav->pushFor<QString>(namedPage("second"));
        c.act(*nav);
        EXPECT_EQ(test::await(std::move(result)), std::nullopt);
    }
}

TEST_F(NavigatorTest, PopToFirstClosesEveryPageAboveTheFirst) {
    auto a = nav->pushFor<int>(namedPage("a"));
    auto b = nav->pushFor<int>(namedPage("b"));
    QPointer<QWidget> bPage = nav->top();
    ASSERT_EQ(nav->depth(), 3);
    nav->popToFirst();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(test::await(std::move(a)), std::nullopt);
    EXPECT_EQ(test::await(std::move(b)), std::nullopt);
    // Popping leaves deletion to the event loop, so the QPointer is checked after pending deletes
    // have run.
    test::flushDeletes();
    EXPECT_TRUE(bPage.isNull()) << "closed pages are deleted";
    EXPECT_FALSE(nav->pop()) << "the first page never leaves";
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, APageMayRefuseABackGesture) {
    // Both maybePop() and the app bar button respect canClose(); flipping allow turns the same
    // page from refusing to leaving.
    struct Guarded : Page {
        Guarded() : Page("Edit") { setObjectName("edit"); }
        bool canClose() override { return allow; }
        bool allow = false;
    };
    auto* page = new Guarded;
    nav->push(page);
    EXPECT_FALSE(nav->maybePop());
    test::click(nav.get(), "appBarBack");
    EXPECT_EQ(nav->top(), page);
    page->allow = true;
    EXPECT_TRUE(nav->maybePop());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, NestedNavigatorKeepsItsOwnStack) {
    auto* split = namedPage("split");
    // The inner navigator is a child of the split page's body, so it goes away together with that
    // page on the outer stack.
    auto* pane = new Navigator(split->body());
    split->bodyLayout()->addWidget(pane);
    pane->push(namedPage("chat"));
    nav->push(split);

    auto* info = namedPage("info");
    auto infoResult = pane->pushFor<bool>(info);
    EXPECT_EQ(pane->depth(), 2);
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(Navigator::of(info), pane);
    EXPECT_EQ(Navigator::rootOf(info), nav.get());
    EXPECT_TRUE(test::find(info, "appBarBack")->isVisible());

    info->finish(true);
    EXPECT_EQ(test::await(std::move(infoResult)), std::optional<bool>(true));
    EXPECT_EQ(pane->depth(), 1);
    EXPECT_EQ(nav->top(), split) << "closing the pane's page leaves the root stack alone";

    auto second = pane->pushFor<bool>(namedPage("members"));
    nav->popToFirst();  // the whole split view goes, and its nested routes with it
    EXPECT_EQ(test::await(std::move(second)), std::nullopt);
}

// A page that loads something slow and writes into itself afterwards.
class LoadingPage : public Page {
public:
    explicit LoadingPage(int* touched) : Page("Loading"), touched_(touched) {
        label_ = new QLabel("…", body());
        // The load starts in the constructor, after label_ is set, so the wait is already running
        // once the page is pushed. touched_ points outside the page, which keeps the count
        // readable after the page is gone.
        launch(this, load());
    }

private:
    QCoro::Task<> load() {
        co_await after(this, 1000);  // throws ViewClosed when the page closed meanwhile
        label_->setText("loaded");
        ++*touched_;
    }
    QLabel* label_;
    int* touched_;
};

TEST_F(NavigatorTest, CoroutineOfAClosedPageDoesNothingAfterItsAwait) {
    // Installed before a page is built, since constructing LoadingPage begins the timed wait.
    ScopedFakeClock fake;
    int touched = 0;
    nav->push(new LoadingPage(&touched));
    fake.clock.advance(1000);
    EXPECT_EQ(touched, 1);

    nav->push(new LoadingPage(&touched));
    nav->pop();  // closed while waiting; deleted from the event loop
    fake.clock.advance(1000);
    test::processEvents();
    EXPECT_EQ(touched, 1);

    nav->push(new LoadingPage(&touched));
    delete nav->top();  // destroyed outright
    fake.clock.advance(1000);
    EXPECT_EQ(touched, 1);
    // The first loading page was left on the stack, so home plus that page remain; deleting the
    // top page directly also took it off the stack.
    EXPECT_EQ(nav->depth(), 2);
}

TEST(KeyedView, ANewKeyMakesANewViewTheSameKeyKeepsIt) {
    int built = 0;
    KeyedView view([&](const QVariant& key) {
        // Counts builds: the three setKey calls below yield two, as the repeated user-1 reuses its
        // view.
        ++built;
        auto* label = new QLabel(key.toString());
        label->setObjectName("content");
        return label;
    });
    view.setKey("user-1");
    QPointer<QWidget> first = view.child();
    view.setKey("user-1");
    EXPECT_EQ(view.child(), first);
    view.setKey("user-2");
    EXPECT_NE(view.child(), first);
    EXPECT_FALSE(isOpen(first)) << "the old view counts as closed before it is deleted";
    EXPECT_EQ(built, 2);
    EXPECT_EQ(static_cast<QLabel*>(view.child())->text(), "user-2");
}

}  // namespace
}  // namespace fenk::ui
