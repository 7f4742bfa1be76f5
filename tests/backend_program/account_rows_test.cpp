// A commit writes the accounts handed out for change, not every account: a
// request that compares everything writes one account's row however many
// accounts there are, and the changed account is back after a restart.
#include "backend/program/local_server.h"
#include "backend/program/program_store.h"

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
    ASSERT_EQ(again.accounts.accounts().size(), kAccounts);
    ASSERT_TRUE(again.accounts.byUserID(QStringLiteral("u7")));
    EXPECT_EQ(again.accounts.byUserID(QStringLiteral("u7"))->nickname, QStringLiteral("Seven"));
    EXPECT_EQ(again.accounts.byUserID(QStringLiteral("u8"))->nickname, QStringLiteral("user8"));
}

}  // namespace fenk
