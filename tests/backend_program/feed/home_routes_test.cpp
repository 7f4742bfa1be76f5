// What the home window asks of the fenk-backend program: the tab layout per
// user (checked token, refused malformed layouts, kept across a restart) and
// the seeded announcement.
#include "backend_program/backend_process.h"

#include "api/auth_api.h"
#include "api/biz_api.h"

using namespace fenk;
using fenk::test::await;
using fenk::test::BackendProcess;

namespace {

// Runs the client's BizApi against a backend process on a temporary directory, as two signed-in
// users and one caller without a token, then as alice again after a restart. Each call is awaited
// before the next begins, and a refusal arrives as a BizException that carries the HTTP status.
// The saved layout ties the steps together: it is stored once, must outlast the refused saves and
// must come back from the second process.
constexpr int kHomeDeadline = 30'000;

QString tokenOf(const QString& user, const QString& password) {
    api::AuthApi auth(QStringLiteral("device-test"));
    auto task = auth.loginWith({user, password, {}, {}});
    return await(std::move(task), kHomeDeadline).imToken;
}

TEST(HomeRoutesTest, TabLayoutPerUserAndTheAnnouncement) {
    QTemporaryDir dir;
    auto backend = std::make_unique<BackendProcess>(dir.path());
    const QString alice = tokenOf("alice", "alice-demo-1");
    const QString bob = tokenOf("bob", "bob-demo-2");
    // The token is handed over as a callback that refers to the local string, so that string has
    // to outlive the api object.
    api::BizApi asAlice([&] { return alice; }, [] { return QString(); });
    api::BizApi asBob([&] { return bob; }, [] { return QString(); });
    api::BizApi anonymous([] { return QString(); }, [] { return QString(); });

    EXPECT_FALSE(await(asAlice.tabPrefs(), kHomeDeadline).contains("prefs")) << "nothing stored yet";
    const Json layout = {{"order", {"chats", "contacts", "us", "square", "settings"}},
                         {"hidden", Json::array()},
                         {"open", "last"}};
    await(asAlice.saveTabPrefs(layout), kHomeDeadline);
    EXPECT_EQ(await(asAlice.tabPrefs(), kHomeDeadline)["prefs"], layout);
    EXPECT_FALSE(await(asBob.tabPrefs(), kHomeDeadline).contains("prefs")) << "per user";

    struct Bad {
        const char* what;
        Json body;
    };
    for (const auto& c : std::vector<Bad>{{"not an object", Json::array({1})},
                                          {"unknown member", {{"open", "chats"}, {"x", 1}}},
                                          {"order not names", {{"order", {1, 2}}}}}) {
        SCOPED_TRACE(c.what);
        try {
            await(asAlice.saveTabPrefs(c.body), kHomeDeadline);
            // Reached only if the save did not throw, so a malformed layout that was accepted
            // cannot pass unnoticed.
            ADD_FAILURE() << "stored";
        } catch (const api::BizException& e) {
            EXPECT_EQ(e.status, 400);
        }
    }
    try {
        await(anonymous.tabPrefs(), kHomeDeadline);
        ADD_FAILURE() << "answered without a token";
    } catch (const api::BizException& e) {
        EXPECT_EQ(e.status, 401);
    }

    const auto announcement = await(asBob.currentAnnouncement(), kHomeDeadline);
    ASSERT_TRUE(announcement);
    EXPECT_EQ(announcement->id, "welcome-1");

    // Assigning the new process directly would start it before the old one was destroyed, and the
    // old one's end would then clear the origin just set.
    backend.reset();  // the old process forgets the origin as it ends
    backend = std::make_unique<BackendProcess>(dir.path());
    const QString again = tokenOf("alice", "alice-demo-1");
    api::BizApi restarted([&] { return again; }, [] { return QString(); });
    // Equality with the first layout also shows that none of the refused saves replaced it.
    EXPECT_EQ(await(restarted.tabPrefs(), kHomeDeadline)["prefs"], layout) << "kept across a restart";
}

}  // namespace
