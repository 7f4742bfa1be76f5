// Links held while signed out, the throttled update check and opening the
// conversation of a clicked notice.
#include "app/app_shell.h"
#include "app/root_view.h"
#include "desktop/updater.h"
#include "engine/next_frame.h"
#include "im/im_fixture.h"
#include "im/pipeline/notifier.h"
#include "services/share_link.h"
#include "ui/kit/navigator.h"

#include <QLabel>

namespace fenk::test {
namespace {

// Runs AppShell with its outward actions replaced by recorders: routing a link, checking for an
// update, showing the offer and opening a chat are callbacks that count or collect, so the tests
// can read what the shell decided. A test boots an Im, passes it to shellFor, which builds the
// shell and its root view and joins them, and then changes sign-in state, clock or conversation
// list before calling the shell. The link hosts are shared beyond one test, so they are saved and
// put back around each.
class AppShellTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        savedHosts_ = share_link::linkHosts();
        share_link::setLinkHosts({QUrl("https://api.zolva.test"), "zolva.test"});
    }
    void TearDown() override {
        // Both objects were built on the fixture's Im, so they go before the base TearDown.
        root_.reset();
        shell_.reset();
        share_link::setLinkHosts(savedHosts_);
        ImTest::TearDown();
    }
    app::AppShell& shellFor(Im& im) {
        shell_ = std::make_unique<app::AppShell>(im);
        // Plain labels stand in for the sign-in and home screens.
        root_ = std::make_unique<app::RootView>(
            im, [](std::optional<QString>, QWidget*) -> QWidget* { return new QLabel("signIn"); },
            [](QWidget*) -> QWidget* { return new QLabel("home"); });
        shell_->setRoot(root_.get());
        shell_->routeLink = [this](QWidget*, const QString& link) { routed.push_back(link); };
        return *shell_;
    }
    static void nextFrames() {
        for (int i = 0; i < 3; ++i) await(nextFrame());
    }

    std::vector<QString> routed;
    std::unique_ptr<app::AppShell> shell_;
    std::unique_ptr<app::RootView> root_;
    share_link::LinkHosts savedHosts_;
};

TEST_F(AppShellTest, LinksWhileSignedOutWaitForTheNextSignIn) {
    Im& im = bootWith({});
    auto& shell = shellFor(im);
    const QString qr = "https://zolva.test/ql/" + QString("0123456789abcdef").repeated(3);
    shell.openLink(qr);
    EXPECT_EQ(shell.pendingLink(), std::nullopt) << "a QR sign-in link is dropped while signed out";
    shell.openLink(QString("https://zolva.test/c/news_room"));
    shell.openLink(QString("https://zolva.test/c/second_room"));
    shell.openLink(std::nullopt);
    // The later link replaced the earlier one, and the nullopt after it did not clear it.
    EXPECT_EQ(shell.pendingLink(), QString("https://zolva.test/c/second_room"));

    await(im.signIn({.userID = "alice", .imToken = "tok-alice", .chatToken = "c"}, "alice@x"));
    // The test reports the sign-in to the shell itself; this call releases the held link.
    shell.signedInChanged();
    EXPECT_TRUE(routed.empty()) << "opened one frame later";
    nextFrames();
    EXPECT_EQ(routed, std::vector<QString>{"https://zolva.test/c/second_room"});
    EXPECT_EQ(shell.pendingLink(), std::nullopt);

    shell.openLink(qr);
    EXPECT_EQ(routed.back(), qr) << "signed in, every link goes to the router";
}

TEST_F(AppShellTest, UpdateCheckAtMostEveryHalfHourAndOfferOncePerDayUnlessMandatory) {
    Im& im = bootWith({account("alice")});
    auto& shell = shellFor(im);
    int checks = 0, shown = 0;
    bool mandatory = false;
    shell.checkUpdate = [&](QString) -> QCoro::Task<std::optional<AvailableUpdate>> {
        ++checks;
        AvailableUpdate offer;
        offer.manifest.version = "2.0.0";
        offer.current = "1.0.0";
        // A minimum of 1.5.0 lies above the current 1.0.0, which makes the offer mandatory.
        if (mandatory) offer.manifest.minVersion = "1.5.0";
        co_return offer;
    };
    shell.showUpdate = [&](QWidget*, AvailableUpdate) -> QCoro::Task<> {
        ++shown;
        co_return;
    };
    const qint64 halfHour = app::AppShell::kUpdateSpacingMs;
    struct Step {
        qint64 advanceMs;
        bool mandatory;
        int checks, shown;
    };
    // Counts are running totals and each advance adds to the last. The third step comes one and a
    // half spacings after the first check, so it checks again. The fourth comes exactly one
    // spacing later, which is already enough.
    const std::vector<Step> steps = {
        {0, false, 1, 1},
        {halfHour / 2, false, 1, 1},  // too soon: no check
        {halfHour, false, 2, 1},      // checked, but offered less than a day ago
        {halfHour, true, 3, 2},       // a mandatory offer shows at every check
        {app::AppShell::kPromptSpacingMs, false, 4, 3},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        clock.clock.advance(steps[i].advanceMs);
        mandatory = steps[i].mandatory;
        await(shell.maybeCheckUpdate());
        EXPECT_EQ(checks, steps[i].checks) << "step " << i;
        EXPECT_EQ(shown, steps[i].shown) << "step " << i;
    }
}

TEST_F(AppShellTest, ClickedNoticeOpensAConversationMissingFromTheList) {
    Im& im = bootWith({account("alice")});
    auto& shell = shellFor(im);
    await(im.connect());
    settle();
    std::vector<QString> opened;
    shell.openChat = [&](ui::Navigator*, const imsdk::ImConversation& c) {
        opened.push_back(QString::fromStdString(c.conversationID()));
    };
    const auto conversation = await(im.conversationFor("bob"));
    const QString id = QString::fromStdString(conversation.conversationID());
    // Emptying the list forces the shell to find the conversation by its id elsewhere.
    im.conversations.set({});
    await(shell.openConversation(id));
    EXPECT_EQ(opened, std::vector<QString>{id});
    await(shell.openConversation("si_nobody_here"));
    EXPECT_EQ(opened.size(), 1u) << "a conversation that cannot be found opens nothing";
}

}  // namespace
}  // namespace fenk::test
