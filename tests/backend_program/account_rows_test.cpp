// A commit writes the accounts handed out for change, not every account: a
// request that compares everything writes one account's row however many
// accounts there are, and the changed account is back after a restart. No
// account stays in memory past a commit. Accounts an earlier version kept
// as documents move to the accounts table once, in their order, and are
// found by every name they were found by.
#include "backend/accounts/account_table.h"
#include "backend/program/local_server.h"
#include "backend/program/program_store.h"
#include "backend_program/store_count.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace fenk {

TEST(ProgramStoreAccounts, ACommitWritesTheAccountsHandedOutOnly) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/state";
    constexpr int kAccounts = 2000;
    {
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        for (int i = 0; i < kAccounts; ++i)
            server.accounts.addAccount(QStringLiteral("u%1").arg(i), QStringLiteral("user%1").arg(i), {});
        server.store.touchAll();
        server.store.commit();
        const auto changes = [&] { return sqlite3_total_changes(server.store.db().handle()); };
        const int before = changes();
        server.accounts.byUserID(QStringLiteral("u7"))->nickname = QStringLiteral("Seven");
        server.store.touchAll();  // as any request that may have changed anything
        server.store.commit();
        EXPECT_LE(changes() - before, 2) << "the one account handed out is written, not all of them";
        server.store.touchAll();
        server.store.commit();
        EXPECT_LE(changes() - before, 2) << "nothing handed out since: nothing more written";
    }
    backend::LocalServer again;
    backend::program_store::start(again, folder, {}, {});
    ASSERT_EQ(again.accounts.count(), kAccounts);
    ASSERT_TRUE(again.accounts.byUserID(QStringLiteral("u7")));
    EXPECT_EQ(again.accounts.byUserID(QStringLiteral("u7"))->nickname, QStringLiteral("Seven"));
    EXPECT_EQ(again.accounts.byUserID(QStringLiteral("u8"))->nickname, QStringLiteral("user8"));
    again.store.commit();
    EXPECT_EQ(again.accounts.held(), 0u) << "accounts at rest are on disk only";
}

TEST(ProgramStoreAccounts, AccountsKeptAsDocumentsMoveToTheTableOnceAndAreFoundByTheirNames) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/state";
    const auto record = [](const char* id, const char* username, const char* email, const char* phone,
                           bool retired = false) {
        backend::Account a;
        a.userID = id;
        a.username = username;
        a.email = email;
        a.phone = phone;
        a.nickname = QStringLiteral("Nick %1").arg(id);
        a.retired = retired;
        return backend::accountRecord(a);
    };
    {
        // As an earlier version kept them: one document per account.
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        // Kept in this order, which is not the ids' order.
        server.store.put(".accounts", "u30", record("u30", "Zed_Name", "zed@example.com", ""));
        server.store.put(".accounts", "u10", record("u10", "", "ann@example.com", "+8613800138000"));
        server.store.put(".accounts", "u20", record("u20", "", "", "", true));
        server.store.put(".accounts", "u40", record("u40", "zed_name", "", ""));
        server.store.markInitialized();
        server.store.commit();
    }
    struct Case {
        const char* identifier;
        const char* found;  // empty: nobody
    };
    const std::vector<Case> cases = {
        {"ANN@example.com", "u10"},  {"+8613800138000", "u10"}, {"zed_NAME", "u30"},  // the first kept wins
        {"zed@example.com", "u30"},  {"u20", ""},               {"nobody@example.com", ""},
    };
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that moves the accounts" : "the start after");
        backend::LocalServer server;
        backend::program_store::start(server, folder, {}, {});
        server.store.commit();
        EXPECT_EQ(test::countOf(server, "SELECT count(*) FROM docs WHERE kind='.accounts'"), 0);
        EXPECT_EQ(test::countOf(server, "SELECT count(*) FROM accounts"), 4);
        EXPECT_EQ(server.accounts.count(), 4);
        EXPECT_EQ(server.accounts.held(), 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.identifier);
            const auto* a = server.accounts.find(c.identifier);
            EXPECT_EQ(a ? a->userID : QString(), QString::fromLatin1(c.found));
        }
        // Places (the public numbers) follow the order kept; a retired account keeps its place.
        EXPECT_EQ(server.accounts.placeOf("u30"), 0);
        EXPECT_EQ(server.accounts.placeOf("u10"), 1);
        EXPECT_EQ(server.accounts.placeOf("u20"), 2);
        EXPECT_EQ(server.accounts.placeOf("u40"), 3);
        EXPECT_FALSE(server.accounts.byUserID("u20")) << "a retired account is found by nobody";
        EXPECT_TRUE(server.accounts.usernameTaken("ZED_name", "u30")) << "u40 has it too";
        EXPECT_EQ(server.accounts.byContact("", backend::phoneDigits("+86 138-0013-8000")).size(), 1);
        EXPECT_EQ(server.accounts.byContact("", "13800138000").size(), 1) << "the number without its area code";
    }
}

TEST(ProgramStoreAccounts, AChangedNameIsFoundByItsNewNameInTheSameTurn) {
    backend::LocalServer server;
    server.accounts.addAccount("u1", "first_name", {});
    server.store.commit();
    backend::AccountService::Account* a = server.accounts.byUserID("u1");
    ASSERT_TRUE(a);
    a->username = "second_name";
    a->email = "new@example.com";
    // Not committed yet: the look-ups see the change all the same.
    EXPECT_FALSE(server.accounts.find("first_name"));
    EXPECT_EQ(server.accounts.find("Second_Name"), a) << "the same account, still held";
    EXPECT_EQ(server.accounts.find("NEW@example.com"), a);
    EXPECT_TRUE(server.accounts.usernameTaken("second_name", "u2"));
}

}  // namespace fenk
