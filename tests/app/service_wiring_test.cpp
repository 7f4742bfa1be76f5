// Start-up's wiring of the services without a screen of their own: the chat
// folders store, the presence line, activity pings and share-link hosts, as
// start-up connects them.
#include "app/service_wiring.h"
#include "engine/app_lifecycle.h"
#include "im/im_fixture.h"
#include "im/kinds/folders_store.h"
#include "services/share_link.h"
#include "ui/widgets/presence_text.h"

namespace fenk::test {
namespace {

// Boots an Im over the fixture's local server, runs one of start-up's wiring functions and judges
// the outcome from the store's contents, the requests the server recorded or the links accepted.
// The folders store, presence fetch, lifecycle state and link hosts are process-wide: TearDown
// clears the first three, and the link test puts the hosts back itself. Server replies are
// registered before the code that asks for them runs.
class ServiceWiringTest : public ImTest {
protected:
    void TearDown() override {
        // Process-wide stores must not keep reaching into this test's Im.
        Folders::I().setDeps({});
        ui::PresenceText::setFetch({});
        AppLifecycle::I().overrideState(std::nullopt);
        ImTest::TearDown();
    }
    // Matches the exact raw path and ignores the method, so a GET and a PUT to one path would be
    // added together.
    qsizetype requestsTo(const QByteArray& path) const {
        qsizetype n = 0;
        for (const auto& r : backend.server.requests())
            if (r.rawPath == path) ++n;
        return n;
    }
};

TEST_F(ServiceWiringTest, FoldersAndPresenceGoThroughTheSignedInAccount) {
    backend.server.replyJson("GET", "/biz/folders",
                             {{"folders", Json::array({{{"id", "f1"}, {"name", "Work"}}})}});
    // Echoes the body, so the store gets back the same list it sent.
    backend.server.on("PUT", "/biz/folders",
                      [](const backend::HttpRequest& r) { return backend::HttpReply::json(r.json()); });
    backend.server.replyJson("GET", "/biz/presence/{id}", {{"online", true}, {"lastSeen", 5}});
    Im& im = bootWith({account("alice")});
    app::wireAccountStores(im);

    await(Folders::I().load());
    ASSERT_EQ(Folders::I().folders().size(), 1);
    EXPECT_EQ(Folders::I().folders()[0].name, "Work");
    EXPECT_EQ(backend.server.last().header("Authorization"), "Bearer tok-alice");
    ChatFolder more;
    more.id = "f2";
    more.name = "Friends";
    EXPECT_NO_THROW(await(Folders::I().put(more)));
    EXPECT_EQ(backend.server.last().method, "PUT");
    EXPECT_EQ(Folders::I().folders().size(), 2);

    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    ui::PresenceText line("bob");
    line.resize(240, 24);  // the line elides to its width
    line.show();
    line.refresh();
    // The request and its answer are waited for separately: the path proves "bob" was filled in,
    // the text proves the reply reached the label.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/biz/presence/bob") > 0; }));
    EXPECT_TRUE(waitUntil([&] { return !line.text().isEmpty(); }));

    await(im.logoutCurrent());
    EXPECT_ANY_THROW(await(Folders::I().save({}))) << "signed out: nothing is sent";
}

TEST_F(ServiceWiringTest, ActivityPingsFollowTheSignedInAccount) {
    backend.server.replyJson("POST", "/biz/presence/active", Json::object());
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    Im& im = bootWith({account("alice")});
    app::ActivityReports reports(im);
    EXPECT_TRUE(reports.running());
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/biz/presence/active") == 1; }))
        << "starting counts as activity: one ping at once";
    EXPECT_EQ(backend.server.last().header("Authorization"), "Bearer tok-alice");
    await(im.logoutCurrent());
    // Lets pings already under way finish, so that a late one is not counted after the baseline is
    // taken.
    drain();
    EXPECT_FALSE(reports.running());
    const qsizetype before = requestsTo("/biz/presence/active");
    // Two minutes of fake time let a leftover timer with a shorter period fire; the second drain
    // lets its request arrive before the counts are compared.
    clock.clock.advance(120'000);
    drain();
    EXPECT_EQ(requestsTo("/biz/presence/active"), before) << "no pings while signed out";
}

TEST_F(ServiceWiringTest, ShareLinksOnTheBackEndAndWebHostsAreAccepted) {
    const auto saved = share_link::linkHosts();
    qputenv("FENK_WEB_HOST", "web.zolva.test");
    app::configureLinkHosts();
    // The variable matters just while configureLinkHosts runs; the links below are still accepted
    // with it gone.
    qunsetenv("FENK_WEB_HOST");
    const auto onBackEnd = share_link::parseScanned(backend.base() + "/c/news_room");
    ASSERT_TRUE(onBackEnd.has_value());
    EXPECT_EQ(onBackEnd->kind, "channel");
    EXPECT_TRUE(share_link::parseScanned("https://web.zolva.test/c/news_room").has_value());
    EXPECT_TRUE(share_link::parseScanned("https://www.web.zolva.test/c/news_room").has_value());
    // The path is the same as above, so the refusal can only come from the host.
    EXPECT_FALSE(share_link::parseScanned("https://elsewhere.test/c/news_room").has_value());
    share_link::setLinkHosts(saved);
}

}  // namespace
}  // namespace fenk::test
