// The root view's first screen follows the sign-in state, the user and the
// language; a sign-out reason reaches the sign-in screen once.
#include "app/root_view.h"
#include "im/im_fixture.h"
#include "ui/kit/navigator.h"

#include <QLabel>

namespace fenk::test {
namespace {

class RootViewTest : public ImTest {
protected:
    // The screens record what they were built for.
    app::RootView* makeRoot(Im& im) {
        // Both factories capture the fixture, and the second also captures im by reference, so the
        // root view must not outlive either.
        root_ = std::make_unique<app::RootView>(
            im,
            [this](std::optional<QString> notice, QWidget* parent) -> QWidget* {
                notices.push_back(notice);
                parents.push_back(parent);
                auto* w = new QLabel("signIn", parent);
                w->setObjectName("signIn");
                return w;
            },
            [this, &im](QWidget* parent) -> QWidget* {
                // With nobody signed in this records an empty string.
                homes.push_back(im.userID().value_or(""));
                parents.push_back(parent);
                auto* w = new QLabel("home", parent);
                w->setObjectName("home");
                return w;
            });
        return root_.get();
    }
    // Page 0 is the bottom of the navigator's stack, so pages pushed above it do not change the
    // answer.
    QString firstScreen() const { return root_->navigator()->pageAt(0)->objectName(); }
    void TearDown() override {
        // The root view works on the Im that the base fixture booted, so it goes first.
        root_.reset();
        ImTest::TearDown();
    }

    std::vector<std::optional<QString>> notices;
    std::vector<QString> homes;
    std::vector<QWidget*> parents;  // what each screen was made inside
    std::unique_ptr<app::RootView> root_;
};

TEST_F(RootViewTest, FirstScreenFollowsSignInUserAndLanguage) {
    Im& im = bootWith({});
    auto* root = makeRoot(im);
    EXPECT_EQ(firstScreen(), "signIn");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::nullopt);

    await(im.signIn({.userID = "alice", .imToken = "tok-alice", .chatToken = "c"}, "alice@x"));
    settle();
    EXPECT_EQ(firstScreen(), "home");
    EXPECT_EQ(homes, std::vector<QString>{"alice"});
    EXPECT_EQ(root->navigator()->depth(), 1);

    // Bob signs in directly over alice, with no sign-out between, so the change of user alone has
    // to replace the home.
    await(im.signIn({.userID = "bob", .imToken = "tok-bob", .chatToken = "c"}, "bob@x"));
    settle();
    EXPECT_EQ(homes.back(), "bob") << "another user rebuilds the home";

    const size_t before = homes.size();
    // Raising the counter by one is the language change. The next line checks without settling, so
    // the rebuild has to happen inside set().
    i18n::langChanged().set(i18n::langChanged().get() + 1);
    EXPECT_EQ(homes.size(), before + 1) << "a language change rebuilds the first screen";
    root->rebuild();
    EXPECT_EQ(homes.size(), before + 1) << "nothing changed, nothing rebuilt";
    // Made where they are shown: a screen moved in afterwards is styled twice.
    for (QWidget* parent : parents) {
        EXPECT_EQ(parent, root->navigator());
    }
}

TEST_F(RootViewTest, SignOutReasonReachesTheSignInScreenOnce) {
    Im& im = bootWith({account("alice")});
    auto* root = makeRoot(im);
    await(im.connect());
    EXPECT_EQ(firstScreen(), "home");
    // This makes the stack two deep, so the depth of 1 checked below proves that the sign-out
    // removed the extra page.
    root->navigator()->push(new QLabel("deeper"));
    await(im.logoutCurrent(QString("signed in elsewhere")));
    settle();
    EXPECT_EQ(firstScreen(), "signIn");
    EXPECT_EQ(root->navigator()->depth(), 1) << "back to the first route";
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), QString("signed in elsewhere"));
    // Passing true builds the screen again although nothing changed, unlike the plain rebuild() in
    // the test above. The reason was used up by the first sign-in screen, so this one gets
    // nullopt.
    root->rebuild(true);
    EXPECT_EQ(notices.back(), std::nullopt) << "a later rebuild shows no reason";
}

}  // namespace
}  // namespace fenk::test
