// Start-up's wiring of group calls: the service's dependencies and restore
// after the IM login, the "fenk.gcall" notices, the one-to-one calls' busy
// hook, and the group page's admin-only switch (grabbed for a look).
#include "app/call_wiring.h"
#include "app/gcall_wiring.h"
#include "calls/call_service.h"
#include "calls/ringtones.h"
#include "calls/rtc/fake_rtc.h"
#include "gcalls/gcall_service.h"
#include "im/im_fixture.h"
#include "im/pipeline/notifier.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/groups/group_hooks.h"
#include "ui/kit/switch.h"
#include "ui/theme/theme_controller.h"
#include "im/session/account_exit.h"

#include <QDir>
#include <QLabel>

namespace fenk::test {
namespace {

// The tests join a group-call service to a booted IM session with app::wireGroupCalls and check
// what passes between them: ring notices coming in, leave and setting requests going out, and the
// busy state that one-to-one calls ask for. Login is played by running callServicesReady after the
// wiring. The ringer notes the files it is told to play, so a test can tell that a ring got as far
// as sound. Hooks and ringer are process-wide while the service belongs to the fixture, so
// tear-down clears them before the base fixture goes.
struct MuteRinger final : calls::RingPlayer {
    QStringList played;
    void play(const QString& file, bool) override { played << file; }
    void stop() override {}
};

class GcallWiringTest : public ImTest {
protected:
    void SetUp() override {
        ImTest::SetUp();
        calls::Ringer::I().setPlayer(ringer);
    }
    void TearDown() override {
        ui::groups::groupHooks().groupCallAdminSwitch = {};
        calls::CallService::busyElsewhere = {};
        account_exit::endCalls() = {};
        calls::Ringer::I().setPlayer(nullptr);
        ImTest::TearDown();
    }
    // Shared with the process-wide Ringer; the fixture keeps its own pointer to read what was
    // played.
    std::shared_ptr<MuteRinger> ringer = std::make_shared<MuteRinger>();
    gcalls::GcallService service;
};

TEST_F(GcallWiringTest, LoginNoticesAndTheOneToOneBusyHook) {
    backend.server.replyJson("GET", "/biz/gcalls/mine", {{"call", nullptr}});
    backend.server.replyJson("GET", "/biz/gcalls/group/{gid}", {{"call", nullptr}, {"adminOnly", false}});
    Im& im = bootWith({account("alice")});
    app::wireGroupCalls(im, service);
    ASSERT_TRUE(im.hooks.callServicesReady);
    im.hooks.callServicesReady();  // as the IM login does
    ASSERT_TRUE(service.deps().has_value());
    EXPECT_EQ(service.deps()->me(), "alice");
    EXPECT_FALSE(service.deps()->api->device().isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& r : backend.server.requests())
            if (r.rawPath == "/biz/gcalls/mine") return true;
        return false;
    }));
    // A ring for me reaches the service through the IM session's notice hook.
    im.dispatchNotice(Json{{"key", "fenk.gcall"},
                           {"data", {{"kind", "ring"}, {"callID", "gc1"}, {"groupID", "g1"}, {"from", "bob"},
                                     {"for", "alice"}}}}
                          .dump());
    ASSERT_TRUE(waitUntil([&] { return service.phase == gcalls::GcallPhase::incoming; }));
    ASSERT_TRUE(waitUntil([&] { return !ringer->played.isEmpty(); })) << "the ringtone plays";
    // Entering makes the one-to-one calls busy; ringing does not.
    ASSERT_TRUE(calls::CallService::busyElsewhere);
    EXPECT_FALSE(calls::CallService::busyElsewhere());
    // Set by hand after the wiring, so the hook must look at the service each time it is asked and
    // cannot answer from a value kept earlier.
    service.entering = true;
    EXPECT_TRUE(calls::CallService::busyElsewhere());
    service.entering = false;
    await(service.decline());
    // A declined group call goes straight to idle, where a declined one-to-one call stays at
    // ended.
    EXPECT_EQ(service.phase, gcalls::GcallPhase::idle);
    drain();
}

// Every way out of an account ends its group call before the account goes:
// the microphone stops, the call is left at the back end as that account,
// and the call screen closes.
TEST_F(GcallWiringTest, EveryWayOutOfAnAccountEndsItsCall) {
    backend.server.replyJson("GET", "/biz/gcalls/mine", {{"call", nullptr}});
    backend.server.replyJson("POST", "/biz/gcalls/{id}/leave", Json::object());
    // Two exits go to whichever account the session picks next, so one must remain after bob is
    // kicked out and his successor signs out.
    Im& im = bootWith({account("alice"), account("bob"), account("carol")});
    await(im.connect());
    app::wireGroupCalls(im, service);
    im.hooks.callServicesReady();
    struct Exit {
        const char* what;
        std::function<QCoro::Task<>()> run;
    };
    // Run in this order on one session: each exit leaves from the account the previous one arrived
    // at. The vector also keeps the closures alive while their coroutines run.
    const std::vector<Exit> exits = {
        {"switch", [&]() -> QCoro::Task<> { co_await im.switchAccount("bob"); }},
        {"forced sign-out", []() -> QCoro::Task<> {
             stub().emitEvent("conn", 3, "");  // kicked offline
             co_return;
         }},
        {"sign-out", [&] { return im.logoutCurrent(QStringLiteral("bye")); }},
    };
    int n = 0;
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.what);
        // Numbered by round, so a leave request logged for gc1 cannot count for gc2.
        const QString callID = QStringLiteral("gc%1").arg(++n);
        const QString user = im.userID.get().value_or(QString());
        // The test keeps its own pointer to the track, so it can be asked whether it stopped even
        // after the service has let go of the stream.
        auto track = std::make_shared<rtc::FakeTrack>(QStringLiteral("audio"));
        auto mic = std::make_shared<rtc::FakeStream>();
        mic->add(track);
        // The running call is made by setting the service's fields directly, without joining, so
        // no media relay is needed. The id is what the leave request's path is built from, and the
        // stream is what has to be stopped.
        service.phase = gcalls::GcallPhase::active;
        service.callID = callID;
        service.groupID = QStringLiteral("g1");
        service.mic = mic;
        await(exit.run());
        // The forced sign-out returns as soon as its event is emitted, so the wait is for the
        // outcome: another user, and ready.
        ASSERT_TRUE(waitUntil([&] { return im.userID.get().value_or(QString()) != user && im.ready.get(); }));
        EXPECT_TRUE(track->stopped()) << "the microphone still sends";
        EXPECT_NE(service.phase, gcalls::GcallPhase::active);
        // The log is read once, without waiting: by the time the next account is ready the leave
        // request must already be there, carrying the old user's token. If several requests match,
        // the last one decides.
        bool left = false;
        for (const auto& r : backend.server.requests())
            if (r.rawPath == "/biz/gcalls/" + callID.toUtf8() + "/leave")
                left = r.header("Authorization") == "Bearer " + ("tok-" + user).toUtf8();
        EXPECT_TRUE(left) << "the call was not left as " << user.toStdString();
    }
    drain();
}

TEST_F(GcallWiringTest, AdminOnlySwitchShowsTheServerValueAndRevertsARefusal) {
    backend.server.replyJson("GET", "/biz/gcalls/mine", {{"call", nullptr}});
    backend.server.replyJson("GET", "/biz/gcalls/group/{gid}", {{"call", nullptr}, {"adminOnly", true}});
    // Every attempt to change the setting is refused, while the lookup above keeps answering that
    // it is on.
    backend.server.replyJson("PUT", "/biz/gcalls/group/{gid}/setting", {{"error", "admin_only"}, {"code", "admin_only"}}, 403);
    Im& im = bootWith({account("alice")});
    app::wireGroupCalls(im, service);
    ASSERT_TRUE(ui::groups::groupHooks().groupCallAdminSwitch);
    // The hook exists from the wiring on, but the service has not been through a login yet.
    std::unique_ptr<QWidget> before(ui::groups::groupHooks().groupCallAdminSwitch("g1"));
    EXPECT_FALSE(before->isVisibleTo(nullptr)) << "nothing before the first login";
    im.hooks.callServicesReady();
    for (const bool dark : {false, true}) {
        ui::ThemeController::I().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // Made after the mode is set, so each picture shows a row built under its own theme.
        std::unique_ptr<QWidget> row(ui::groups::groupHooks().groupCallAdminSwitch("g1"));
        row->resize(420, 72);
        auto* hint = row->findChild<QLabel*>("hint");
        // The hint stays empty until the lookup is answered, which makes its text the sign that
        // the switch can be checked.
        ASSERT_TRUE(waitUntil([&] { return !hint->text().isEmpty(); })) << "the server's value arrived";
        // Asked before the test calls show, so it tells what the row decided for itself once the
        // value came.
        EXPECT_FALSE(row->isHidden());
        row->show();
        auto* sw = row->findChild<ui::Switch*>("gcall-admin-only-switch");
        ASSERT_TRUE(sw);
        EXPECT_TRUE(sw->isChecked());
        EXPECT_EQ(row->findChild<QLabel*>("hint")->text(), i18n::t("gcall.setting.adminOnlyOn"));
        QDir().mkpath(QDir::tempPath() + "/fenk-shots");
        row->grab().save(QDir::tempPath() + (dark ? "/fenk-shots/gcall-admin-dark.png" : "/fenk-shots/gcall-admin.png"));
        // The refusal is tried in the light round only; the dark round is there for the value and
        // the picture.
        if (dark) continue;
        // The switch starts on, goes off with the click, and returns to on when the 403 arrives.
        // Seeing it off first is what gives the later wait for on its meaning.
        sw->click();
        EXPECT_FALSE(sw->isChecked()) << "the change shows at once";
        ASSERT_TRUE(waitUntil([&] { return sw->isChecked(); })) << "and goes back when refused";
    }
    // The theme mode is process-wide and TearDown does not touch it, so the test puts it back
    // itself.
    ui::ThemeController::I().setMode(ui::ThemeMode::Light);
    drain();
}

}  // namespace
}  // namespace fenk::test
