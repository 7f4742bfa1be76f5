// The call screen over a real call between two users (fake media): the
// buttons of each phase on each side, the state line and timer, the switch
// to voice, the floating card kept inside the window, the one-shot error, and
// a session's first call shown before its media is loaded.
#include "call_world.h"

#include "services/i18n.h"
#include "ui/calls/call_host.h"
#include "ui/calls/call_screen.h"

#include <QAbstractButton>
#include <future>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>

using namespace fenk;
using namespace fenk::test;
using calls::CallPhase;

namespace {

struct Host {
    std::unique_ptr<ui::calls::CallHost> host;
    explicit Host(calls::CallService& s) : host(std::make_unique<ui::calls::CallHost>(s, new QWidget)) {
        host->resize(420, 720);
        host->show();
    }
    // The keys of the buttons and top controls shown now, in their order.
    QStringList shown() const {
        QStringList out;
        for (const char* key : {"call-min", "call-decline", "call-accept", "call-mute", "call-camera", "call-speaker",
                                "call-hangup", "call-flip", "call-to-voice"})
            if (auto* w = host->findChild<QWidget*>(key); w && w->isVisibleTo(host.get())) out << key;
        return out;
    }
    QString status() const { return host->findChild<QLabel*>("call-status")->text(); }
    QString hangupLabel() const { return host->findChild<QWidget*>("call-hangup")->accessibleName(); }
    bool full() const { return host->screen() && host->screen()->isVisible(); }
    bool mini() const { return host->card() && host->card()->isVisible(); }
    void save(const char* name) const {
        QDir().mkpath(QDir::tempPath() + "/fenk-shots");
        host->grab().save(QDir::tempPath() + "/fenk-shots/" + name + ".png");
    }
};

}  // namespace

TEST_F(CallWorld, TheScreenShowsTheButtonsOfEachPhase) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    Host a(*alice->service), b(*bob->service);
    EXPECT_FALSE(a.full());
    EXPECT_FALSE(a.mini());
    ring(*alice, *bob, "video");
    const QStringList running = {"call-min", "call-mute", "call-camera", "call-hangup", "call-flip", "call-to-voice"};
    struct Case {
        const char* what;
        Host* host;
        QStringList buttons;
        QString status;
    };
    const Case ringing[] = {
        {"caller rings", &a, running, i18n::t("call.state.calling")},
        {"callee rings", &b, {"call-decline", "call-accept"}, i18n::t("call.state.incomingVideo")},
    };
    for (const Case& c : ringing) {
        EXPECT_TRUE(c.host->full()) << c.what;
        EXPECT_EQ(c.host->shown(), c.buttons) << c.what;
        EXPECT_EQ(c.host->status(), c.status) << c.what;
    }
    EXPECT_EQ(a.hangupLabel(), i18n::t("call.action.cancel"));
    a.save("call_outgoing");
    b.save("call_incoming_video");

    ASSERT_FALSE(await(bob->service->accept()).has_value());
    ASSERT_TRUE(waitPhase(*alice, CallPhase::active));
    ASSERT_TRUE(waitPhase(*bob, CallPhase::active));
    for (Host* h : {&a, &b}) {
        EXPECT_EQ(h->shown(), running);
        EXPECT_EQ(h->hangupLabel(), i18n::t("call.action.hangup"));
        EXPECT_EQ(h->status(), "0:00");
    }
    // The timer: the screen reads the time when it repaints (its tick).
    clock.clock.advance(3'600'000);
    a.host->screen()->refresh();
    EXPECT_EQ(a.status(), "1:00:00");
    a.save("call_active");

    // Either side's switch to voice turns both screens into voice calls.
    alice->service->toVoice();
    ASSERT_TRUE(waitUntil([&] { return !bob->service->state().video(); }));
    const QStringList voice = {"call-min", "call-mute", "call-speaker", "call-hangup"};
    EXPECT_EQ(a.shown(), voice);
    EXPECT_EQ(b.shown(), voice);

    // The peer's mute shows on the avatar view.
    bob->service->toggleMute();
    ASSERT_TRUE(waitUntil([&] { return alice->service->peerMuted; }));
    EXPECT_TRUE(a.host->findChild<QWidget*>("call-peer-muted")->isVisibleTo(a.host.get()));
    a.save("call_voice");

    // The end: its text without buttons, then nothing once the service is idle.
    await(alice->service->hangup());
    ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
    EXPECT_EQ(b.shown(), QStringList());
    EXPECT_EQ(b.status(), i18n::t("call.state.ended"));
    b.save("call_ended");
    clock.clock.advance(1'500);
    EXPECT_FALSE(b.full());
}

TEST_F(CallWorld, TheFloatingCardStaysInsideAndATapRestores) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    Host a(*alice->service);
    ring(*alice, *bob);
    a.host->findChild<QAbstractButton*>("call-min")->click();
    ASSERT_TRUE(a.mini());
    EXPECT_FALSE(a.full());
    QWidget* card = a.host->card();
    EXPECT_EQ(card->geometry(), QRect(420 - 12 - 84, 62, 84, 64));
    a.save("call_card");
    // Dragged far beyond each corner, the card stops at the window's edges.
    struct Drag {
        QPoint by;
        QPoint topLeft;
    };
    const Drag drags[] = {{{-5000, -5000}, {0, 0}}, {{5000, 5000}, {420 - 84, 720 - 64}}, {{-30, -10}, {420 - 84 - 30, 720 - 64 - 10}}};
    for (const Drag& d : drags) {
        a.host->dragBy(d.by);
        EXPECT_EQ(card->geometry().topLeft(), d.topLeft) << d.by.x();
        EXPECT_TRUE(a.host->rect().contains(card->geometry()));
    }
    // A tap (press and release in place) brings the full screen back.
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, card->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(card, &press);
    QCoreApplication::sendEvent(card, &release);
    EXPECT_TRUE(a.full());
    EXPECT_FALSE(a.mini());
    // Under the app lock neither the screen nor the card shows; they return with it open.
    a.host->setCovered(true);
    EXPECT_FALSE(a.full() || a.mini());
    a.host->setCovered(false);
    EXPECT_TRUE(a.full());
    await(alice->service->hangup());
}

TEST_F(CallWorld, AGiveUpIsShownOnceAndTheErrorCleared) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    Host a(*alice->service);
    connectCall(*alice, *bob);
    auto* peer = alice->engine.lastPeer();
    ASSERT_TRUE(peer);
    peer->emitState(rtc::ConnectionState::failed);
    EXPECT_TRUE(alice->service->state().reconnecting);
    EXPECT_TRUE(a.host->findChild<QWidget*>("call-reconnecting")->isVisibleTo(a.host.get()));
    a.save("call_reconnecting");
    clock.clock.advance(qint64(alice->service->lostAfter()) * 1000);
    ASSERT_TRUE(waitPhase(*alice, CallPhase::ended));
    // The screen took the one-shot text (it showed it as a toast).
    EXPECT_TRUE(alice->service->error.isEmpty());
}

// A session's first call shows its screen with the click while the media
// library still loads on a worker: the peer, "connecting" and a cancel
// button, no renderer made (that needs the library). Once the media is in the
// call rings on the same screen; a cancel before that dials nobody and opens
// no microphone.
TEST_F(CallWorld, TheFirstCallShowsItsScreenWhileTheMediaLoads) {
    auto alice = party("alice", "alice-pw", "a-pc");
    auto bob = party("bob", "bob-pw", "b-pc");
    alice->service->setEngine(nullptr);
    struct Restore {
        ~Restore() {
            rtc::setEngine(nullptr);
            rtc::setEngineMaker({});
            rtc::setEngineWarmer({});
        }
    } restore;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "canceled while loading" : "goes on");
        Host a(*alice->service);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        int made = 0;
        rtc::setEngine(nullptr);
        rtc::setEngineMaker([&]() -> rtc::RtcEngine* {
            ++made;
            return &alice->engine;
        });
        rtc::setEngineWarmer([released] { released.wait(); });
        const size_t openedBefore = alice->engine.opened.size();
        std::optional<std::optional<QString>> said;
        auto calling = [&]() -> QCoro::Task<> { said = co_await alice->service->start(bob->userID, QStringLiteral("video")); };
        im_async::spawn(calling());
        EXPECT_TRUE(a.full()) << "the screen comes with the click";
        ASSERT_TRUE(waitUntil([&] { return a.host->findChild<QLabel*>("call-name")->text() == "name-" + bob->userID; }));
        EXPECT_EQ(a.status(), i18n::t("call.state.connecting"));
        EXPECT_EQ(a.shown(), QStringList{"call-hangup"});
        EXPECT_EQ(a.hangupLabel(), i18n::t("call.action.cancel"));
        EXPECT_EQ(made, 0) << "the screen waits for the media library";
        EXPECT_EQ(alice->phase(), CallPhase::idle);
        if (!cancel) a.save("call_placing");
        if (cancel) {
            a.host->findChild<QAbstractButton*>("call-hangup")->click();
            processEvents();
            EXPECT_FALSE(a.full());
        }
        release.set_value();
        ASSERT_TRUE(waitUntil([&] { return said.has_value(); }));
        EXPECT_FALSE(said->has_value()) << said->value_or(QString()).toStdString();
        EXPECT_EQ(made, 1);
        if (cancel) {
            processEvents();
            EXPECT_FALSE(a.full());
            EXPECT_EQ(alice->phase(), CallPhase::idle);
            EXPECT_EQ(alice->engine.opened.size(), openedBefore) << "no microphone opened";
            EXPECT_EQ(book().count(), 0);
            EXPECT_EQ(bob->phase(), CallPhase::idle);
            continue;
        }
        EXPECT_EQ(alice->phase(), CallPhase::outgoing);
        ASSERT_TRUE(waitPhase(*bob, CallPhase::incoming));
        EXPECT_TRUE(a.full());
        EXPECT_EQ(a.status(), i18n::t("call.state.calling"));
        EXPECT_EQ(a.shown(), QStringList({"call-min", "call-mute", "call-camera", "call-hangup", "call-flip", "call-to-voice"}));
        EXPECT_EQ(a.host->findChild<QLabel*>("call-name")->text(), "name-" + bob->userID);
        await(alice->service->hangup());
        ASSERT_TRUE(waitPhase(*bob, CallPhase::ended));
        clock.clock.advance(calls::CallService::kCloseMs);
        ASSERT_TRUE(waitPhase(*alice, CallPhase::idle));
        ASSERT_TRUE(waitPhase(*bob, CallPhase::idle));
    }
}
