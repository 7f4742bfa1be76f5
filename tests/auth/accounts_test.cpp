// The saved-accounts page: which rows it shows as the saved list changes,
// switching, and an account whose sign-in has expired.
#include "auth_fixture.h"

#include "ui/auth/account_rows.h"
#include "ui/auth/accounts_page.h"
#include "ui/auth/auth_page.h"

namespace fenk::test {
namespace {

using ui::auth::AccountsPage;

// Opens the accounts page on the fixture's navigator over a real Im, changes the saved list
// through the Im's store or clicks a row, then reads the visible rows, the top page, the toast and
// the account in use. A test calls start before openPage, so that the page finds its Im. openPage
// first pushes a blank page as home, so depth 1 means back at home and depth 2 means one screen
// above it.
class Accounts : public AuthTest {
protected:
    AccountsPage* openPage() {
        nav->push(new QWidget);  // the home window
        return open(new AccountsPage);
    }
    QStringList rows(QWidget* page) const {
        QStringList out;
        // Hidden rows are skipped. The order is that of the child widgets, which the test compares
        // with the order it expects.
        for (auto* row : page->findChildren<ui::auth::AccountRow*>())
            if (row->isVisible()) out << row->objectName();
        return out;
    }
};

TEST_F(Accounts, RowsFollowTheSavedList) {
    std::vector<Session> saved;
    for (const char* id : {"a1", "a2", "a3", "a4", "a5"}) saved.push_back(account(id));
    Im& im = start({saved[0]});
    AccountsPage* page = openPage();
    EXPECT_TRUE(rows(page).isEmpty()) << "only the account in use";
    EXPECT_TRUE(shown(page, "addAccount"));

    for (size_t i = 1; i < saved.size(); ++i) await(im.store()->set(saved[i]));
    // Makes a1 the account in use whatever the four saves did, so a1 is the one left out. The rest
    // come latest saved first: a5, a4, a3, a2.
    await(im.store()->use("a1"));
    flushDeletes();
    EXPECT_EQ(rows(page), QStringList({"account_a5", "account_a4", "account_a3", "account_a2"}));
    EXPECT_FALSE(shown(page, "addAccount")) << "five saved";
    EXPECT_EQ(need(page, "account_a2")->accessibleName(), "a2@example.org")
        << "no nickname: the account label is the name";

    await(im.store()->forgetToken("a3"));
    // Edits the list directly and not through the page: five entries become four, and the page
    // must notice by itself.
    im.store()->accounts().update([](QList<Session>& list) { list.removeAt(2); });
    flushDeletes();
    EXPECT_TRUE(shown(page, "addAccount")) << "one gone elsewhere";
    ASSERT_TRUE(click(page, "addAccount"));
    auto* signIn = qobject_cast<ui::auth::AuthPage*>(nav->top());
    ASSERT_TRUE(signIn);
    EXPECT_TRUE(shown(signIn, "cancel"));
    EXPECT_TRUE(need<QLineEdit>(signIn, "account")->text().isEmpty());
}

TEST_F(Accounts, SwitchingGoesHomeAndChangesTheAccount) {
    Session bob = account("bob");
    bob.nickname = "Bob";
    Im& im = start({account("alice"), bob});
    await(im.connect());
    AccountsPage* page = openPage();
    ASSERT_TRUE(click(page, "account_bob"));
    EXPECT_EQ(nav->depth(), 1) << "the page and everything above it are closed at once";
    // Waits for both values, since the new user ID alone would not show that the Im is ready to
    // use.
    ASSERT_TRUE(waitUntil([&] { return im.userID.get() == QString("bob") && im.ready.get(); }));
    EXPECT_TRUE(toast().isEmpty());
}

TEST_F(Accounts, AnExpiredAccountOpensTheSignInScreenFilledIn) {
    // Carol is saved without a token, so switching to her cannot succeed and has to end in a fresh
    // sign-in.
    Session carol{.userID = "carol", .account = "carol@x.org"};
    Im& im = start({account("alice"), carol});
    await(im.connect());
    AccountsPage* page = openPage();
    ASSERT_TRUE(click(page, "account_carol"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ui::auth::AuthPage*>(nav->top()); }));
    EXPECT_EQ(toast(), tr("im.app.sessionExpired"));
    auto* signIn = qobject_cast<ui::auth::AuthPage*>(nav->top());
    EXPECT_EQ(need<QLineEdit>(signIn, "account")->text(), "carol@x.org");
    EXPECT_TRUE(shown(signIn, "cancel"));
    EXPECT_EQ(nav->depth(), 2) << "home, then the sign-in screen";
    // The failed switch leaves alice as the account in use.
    EXPECT_EQ(im.userID.get(), QString("alice"));
}

}  // namespace
}  // namespace fenk::test
