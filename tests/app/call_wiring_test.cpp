// Start-up's wiring of one-to-one calls: the IM session's call hooks, the
// record summaries, the call balloon, the chat's and the profile's call
// actions and the ringtone row, as start-up connects them; the screens it
// adds grabbed for a look.
#include "app/call_wiring.h"
#include "calls/call_service.h"
#include "calls/ringtones.h"
#include "calls/rtc/fake_rtc.h"
#include "im/im_fixture.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/msg_rules.h"
#include "im/pipeline/notifier.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/calls/call_host.h"
#include "ui/calls/call_screen.h"
#include "ui/calls/ringtone_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/profile/profile_hooks.h"
#include "ui/settings/settings_hooks.h"
#include "im/session/account_exit.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace fenk::test {
namespace {

// The tests boot an IM session on a test back end, let app::wireCalls join it to one CallService,
// and then act from outside: dispatched notices, process-wide hooks and account changes. What
// happened is read from the service's phase, the requests the server logged, and the texts and
// widgets the hooks return. callServicesReady can be run only after wireCalls, which sets it. The
// hooks and the ringer outlive a fixture while the service does not, so set-up installs a
// soundless player and tear-down empties what the wiring filled.
struct QuietRinger final : calls::RingPlayer {
    void play(const QString&, bool) override {}
    void stop() override {}
};

class CallWiringTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        calls::Ringer::I().setPlayer(std::make_shared<QuietRinger>());
        service.setEngine(&engine);
    }
    void TearDown() override {
        // Process-wide hooks must not reach into this test's service.
        ui::chat::frame::ChatFrame::startCallHook() = {};
        ui::profile::profileHooks().callRows = {};
        ui::settings::settingsHooks().ringtoneLabel = {};
        ui::settings::settingsHooks().openRingtone = {};
        kinds::KindHooks::I().callSummary = {};
        account_exit::endCalls() = {};
        calls::Ringer::I().setPlayer(nullptr);
        // Runs last, so no hook is left to fire while the base fixture is taken down.
        ImTest::TearDown();
    }
    // Notifier ports that record instead of showing anything. None of the bodies waits, and a
    // QCoro task starts at once, so the record is made during the call itself. The closures hold
    // the fixture's pointer, so a Notifier built from them must not outlive the fixture.
    NotifierPorts ports() {
        NotifierPorts p;
        p.notify = [this](QString id, QString title, QString) -> QCoro::Task<> {
            // The id comes first, so a test can check it by prefix: id "call" with title "Bob" is
            // kept as "call:Bob".
            balloons << id + ":" + title;
            co_return;
        };
        p.attention = [this](bool call) -> QCoro::Task<> {
            if (call) ++flashes;
            co_return;
        };
        p.clearNotifications = [this](std::optional<QString> id) -> QCoro::Task<> {
            // Clearing without an id is kept as "*", which cannot pass for clearing the call's own
            // balloon.
            cleared << id.value_or("*");
            co_return;
        };
        p.chime = []() -> QCoro::Task<> { co_return; };
        return p;
    }

    // Declared ahead of the service, which gets its address in SetUp: members are destroyed in
    // reverse order, so the engine outlives the service.
    rtc::FakeRtcEngine engine;
    calls::CallService service;
    QStringList balloons, cleared;
    int flashes = 0;
};

// The text of a ring notice for a video call from bob. forUser must be the signed-in user for the
// service to ring, so tests that change accounts pass it themselves.
std::string ringNotice(const QString& callID, const QString& forUser = QStringLiteral("alice")) {
    return Json{{"key", "fenk.call"},
                {"data",
                 {{"kind", "ring"}, {"callID", sstr(callID)}, {"from", "bob"}, {"media", "video"}, {"for", sstr(forUser)}}}}
        .dump();
}

TEST_F(CallWiringTest, NoticesRingTheServiceAndTheBalloon) {
    // Answers the lookup awaited below with no running call, so the incoming phase later on comes
    // from the notice.
    backend.server.replyJson("GET", "/biz/calls/active", {{"call", nullptr}});
    backend.server.replyJson("POST", "/biz/calls/{id}/{op}", Json::object());
    Im& im = bootWith({account("alice")});
    Notifier notifier(ports());
    app::wireCalls(im, notifier, service);
    ASSERT_TRUE(im.hooks.callServicesReady);
    im.hooks.callServicesReady();  // as the IM login does
    ASSERT_TRUE(service.deps().has_value());
    EXPECT_EQ(service.deps()->me().value_or(""), "alice");
    EXPECT_FALSE(service.deps()->device().isEmpty());
    // The lookup may go out after the hook has returned, so the request log is polled until it
    // shows.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& r : backend.server.requests())
            if (r.rawPath == "/biz/calls/active") return true;
        return false;
    }));

    im.dispatchNotice(ringNotice("c1"));
    ASSERT_TRUE(waitUntil([&] { return service.state().phase == calls::CallPhase::incoming; }));
    EXPECT_EQ(service.state().peer, "bob");
    EXPECT_TRUE(service.state().video());
    ASSERT_TRUE(waitUntil([&] { return !balloons.isEmpty(); }));
    EXPECT_TRUE(balloons[0].startsWith("call:"));
    EXPECT_EQ(flashes, 1);

    // A notice meant for another user and a second ring leave the call alone.
    im.dispatchNotice(Json{{"key", "fenk.call"}, {"data", {{"kind", "ended"}, {"callID", "c1"}, {"for", "carol"}}}}.dump());
    im.dispatchNotice(ringNotice("c2"));
    // An ignored notice leaves nothing to wait for, so pending work is run off before checking
    // that c1 is still the call.
    settle();
    EXPECT_EQ(service.state().callID, "c1");
    EXPECT_EQ(service.state().phase, calls::CallPhase::incoming);

    // The chat's call actions go to the same service: busy while it rings.
    ASSERT_TRUE(ui::chat::frame::ChatFrame::startCallHook());
    // The hook answers with an optional text; value_or makes a missing refusal an empty string,
    // which fails the comparison.
    const auto said = await(ui::chat::frame::ChatFrame::startCallHook()("bob", "voice"));
    EXPECT_EQ(said.value_or(""), i18n::t("call.err.self_busy"));

    await(service.decline());
    EXPECT_EQ(service.state().phase, calls::CallPhase::ended);
    // The balloon is taken down under the same id it was raised with.
    ASSERT_TRUE(waitUntil([&] { return cleared.contains("call"); }));
    drain();
}

TEST_F(CallWiringTest, RecordsScreensAndRingtoneRows) {
    Im& im = bootWith({account("alice")});
    Notifier notifier(ports());
    // callServicesReady is not run in this test: everything checked below has to work from the
    // wiring alone.
    app::wireCalls(im, notifier, service);
    const Json record = {{"contentType", 110}, {"sendID", "bob"},
                         {"customElem", {{"data", R"({"type":"fenk.call","result":"missed","kind":"video"})"}}}};
    // The call's details are JSON text inside the record's JSON. bob sent it and alice reads it,
    // so "missed" becomes the missedOther text, after the label for a video call.
    const QString summary = msg_rules::summaryOf(record, kinds::Me(QStringLiteral("alice")));
    EXPECT_EQ(summary, i18n::t("call.summary.video") + " " + i18n::t("call.record.missedOther"));

    ASSERT_TRUE(ui::settings::settingsHooks().ringtoneLabel);
    EXPECT_EQ(ui::settings::settingsHooks().ringtoneLabel(), i18n::t("call.ringtone.moonlit_night"));
    ASSERT_TRUE(ui::profile::profileHooks().callRows);
    // The hook is given no parent for the widget, so the test owns it and frees it.
    std::unique_ptr<QWidget> rows(ui::profile::profileHooks().callRows("bob"));
    EXPECT_TRUE(rows->findChild<QWidget*>("profile-voice-call"));
    EXPECT_TRUE(rows->findChild<QWidget*>("profile-ringtone"));

    // The friend's picker: the default row, then a tone chosen and kept.
    ui::calls::RingtonePage page(service.prefs(), "bob");
    page.resize(420, 820);
    page.show();
    ASSERT_TRUE(page.findChild<QWidget*>("tone-default"));
    page.choose("handbells");
    // The choice is stored for bob alone; the tone used for everybody else stays at its default.
    EXPECT_EQ(service.prefs().toneFor("bob"), "handbells");
    EXPECT_EQ(service.prefs().global(), "moonlit_night");
    // The pictures are for a person to look at: the result of saving is not checked, so an
    // unwritable folder does not fail the test.
    QDir().mkpath(QDir::tempPath() + "/fenk-shots");
    page.grab().save(QDir::tempPath() + "/fenk-shots/ringtone_page.png");
    rows->resize(420, 180);
    rows->show();
    rows->grab().save(QDir::tempPath() + "/fenk-shots/profile_call_rows.png");

    // The call window follows the service's state.
    im.dispatchNotice(ringNotice("c9"));
    ASSERT_TRUE(waitUntil([&] { return service.state().phase == calls::CallPhase::incoming; }));
    // The host is made after the ring, so it has to show the call from the service's present
    // state, not just from a later change.
    ui::calls::CallHost host(service, new QWidget);
    host.resize(420, 720);
    host.show();
    EXPECT_TRUE(host.findChild<QWidget*>("call-accept")->isVisible());
    EXPECT_EQ(host.findChild<QLabel*>("call-status")->text(), i18n::t("call.state.incomingVideo"));
    host.grab().save(QDir::tempPath() + "/fenk-shots/call_incoming.png");
    await(service.decline());
    drain();
}

// Every way out of an account ends its one-to-one call first, ringing or
// running: the microphone stops, the back end hears it as that account, and
// the call window is gone at once (the sign-in page is not covered).
TEST_F(CallWiringTest, EveryWayOutOfAnAccountEndsItsCall) {
    backend.server.replyJson("GET", "/biz/calls/active", {{"call", nullptr}});
    backend.server.replyJson("POST", "/biz/calls/{id}/{op}", Json::object());
    // The loop waits after each exit for a different user to be ready, so accounts must be left
    // over: alice gives way to bob, bob to one the session picks, then dave, then another.
    Im& im = bootWith({account("alice"), account("bob"), account("carol"), account("dave")});
    await(im.connect());
    Notifier notifier(ports());
    app::wireCalls(im, notifier, service);
    im.hooks.callServicesReady();
    // One host serves all rounds, so each round also shows that the window comes back after the
    // last call closed it.
    ui::calls::CallHost host(service, new QWidget);
    host.resize(420, 720);
    host.show();
    // One way out: a name for the failure trace, whether the call is answered first, and the task
    // that leaves the account.
    struct Exit {
        const char* what;
        bool answered;
        std::function<QCoro::Task<>()> run;
    };
    // The order matters, as each exit starts from the account the one before left signed in. The
    // closures are coroutines that use their captures while running, so the vector keeps them
    // alive until each task has been awaited.
    const std::vector<Exit> exits = {
        {"switch", true, [&]() -> QCoro::Task<> { co_await im.switchAccount("bob"); }},
        {"forced sign-out", true, []() -> QCoro::Task<> {
             stub().emitEvent("conn", 3, "");  // kicked offline
             co_return;
         }},
        {"switch while ringing", false, [&]() -> QCoro::Task<> { co_await im.switchAccount("dave"); }},
        {"sign-out", true, [&] { return im.logoutCurrent(QStringLiteral("bye")); }},
    };
    int n = 0;
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.what);
        // A new id each round keeps the search of the request log from matching an earlier round's
        // call.
        const QString callID = QStringLiteral("c%1").arg(++n);
        // Read before the exit, because afterwards the session names somebody else and the old
        // user's token is still to be checked.
        const QString user = im.userID.get().value_or(QString());
        im.hooks.callServicesReady();
        im.dispatchNotice(ringNotice(callID, user));
        ASSERT_TRUE(waitUntil([&] { return service.state().phase == calls::CallPhase::incoming; }));
        rtc::TrackPtr mic;
        if (exit.answered) {
            // accept answers with an error text or nothing, so no value means the call was taken.
            ASSERT_FALSE(await(service.accept()).has_value());
            ASSERT_EQ(service.state().phase, calls::CallPhase::connecting);
            ASSERT_FALSE(engine.opened.empty());
            // The latest opened entry belongs to this round's call; its track is held here so it
            // can still be asked once the call is over.
            mic = engine.opened.back()->tracksOf(QStringLiteral("audio")).at(0);
        }
        ASSERT_TRUE(host.screen() && host.screen()->isVisible());
        await(exit.run());
        // Awaiting the exit is not enough: the forced sign-out only emits an event and returns,
        // and the account changes later.
        ASSERT_TRUE(waitUntil([&] { return im.userID.get().value_or(QString()) != user && im.ready.get(); }));
        if (mic) {
            EXPECT_TRUE(mic->stopped()) << "the microphone still sends";
        }
        // An ordinary decline stops at the ended phase, as the first test shows; leaving the
        // account must go on to idle.
        EXPECT_EQ(service.state().phase, calls::CallPhase::idle);
        EXPECT_FALSE(host.screen()->isVisible()) << "the call window covers the next page";
        // An answered call is hung up and a ringing one declined: round one looks for
        // /biz/calls/c1/hangup, round three for /biz/calls/c3/decline.
        const QByteArray step = exit.answered ? "/hangup" : "/decline";
        // The path alone does not prove it: the request must carry the token of the user who left,
        // "Bearer tok-alice" in round one, so one sent after the switch with the next user's token
        // fails.
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& r : backend.server.requests())
                if (r.rawPath == "/biz/calls/" + callID.toUtf8() + step)
                    return r.header("Authorization") == "Bearer " + ("tok-" + user).toUtf8();
            return false;
        })) << "the call was not ended as " << user.toStdString();
    }
    drain();
}

}  // namespace
}  // namespace fenk::test
