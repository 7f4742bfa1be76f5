#include "app/call_wiring.h"

#include "api/biz_api.h"
#include "api/origin.h"
#include "calls/call_event.h"
#include "calls/call_peer_name.h"
#include "calls/call_push.h"
#include "calls/call_record.h"
#include "calls/call_service.h"
#include "im/kinds/kind_hooks.h"
#include "im/pipeline/notifier.h"
#include "im/session/account_exit.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "media/media_kit.h"
#include "services/session_store.h"
#include "ui/calls/call_rows.h"
#include "ui/calls/ringtone_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/nav/nav.h"
#include "ui/profile/profile_hooks.h"
#include "ui/settings/settings_hooks.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>

namespace fenk::app {
namespace {

using calls::CallService;

void wireSession(Im& im, CallService& service) {
    Im* imp = &im;
    CallService* s = &service;
    im.hooks.callServicesReady = [imp, s] {
        calls::CallDeps deps;
        deps.biz = &imp->biz();
        deps.me = [imp] { return imp->userID.get(); };
        deps.device = [imp] { return imp->store() ? imp->store()->deviceID() : QString(); };
        deps.nameOf = [imp](QString userID) { return calls::call_service::callPeerName(*imp, std::move(userID)); };
        s->setDeps(std::move(deps));
        calls::CallPush::I().attach();
        im_async::spawn(s->restore());
    };
    im.hooks.callPushAttach = []() -> QCoro::Task<> {
        calls::CallPush::I().attach();
        co_return;
    };
    // Every way out of an account ends its call first (group calls add theirs).
    account_exit::endCalls() = [s]() -> QCoro::Task<> {
        auto leaving = s->leaveAccount();
        co_await std::move(leaving);
    };
    im.hooks.callNotice = [s](const std::string& text) {
        auto event = calls::call_service::parseCallNotice(text);
        if (!event) return false;
        im_async::spawn(s->onNotice(std::move(*event)));
        return true;
    };
    kinds::KindHooks::I().callSummary = [](const kinds::Msg& m, const kinds::Me& me) {
        return calls::call_record::callRecordSummary(m, me);
    };
}

// The balloon of a call ringing here while the app is not in front.
void wireNotifier(Notifier& notifier, CallService& service) {
    QPointer<Notifier> n(&notifier);
    CallService* s = &service;
    QObject::connect(s, &CallService::changed, &notifier, [n, s] {
        if (!n) return;
        const auto& st = s->state();
        const bool ringing = st.phase == calls::CallPhase::incoming;
        if (ringing) calls::CallPush::I().ringsNative();
        im_async::spawn(n->onCall(CallNotice{ringing ? st.callID : QString(), ringing, s->peerName, st.video()}));
    });
}

void wireScreens(CallService& service) {
    CallService* s = &service;
    auto start = [s](QString peer, QString kind) -> QCoro::Task<std::optional<QString>> {
        auto starting = s->start(std::move(peer), std::move(kind));
        co_return co_await std::move(starting);
    };
    // The chat header's call actions, the composer's and the record bubbles' redial.
    ui::chat::frame::ChatFrame::startCallHook() = start;
    ui::profile::profileHooks().callRows = [s, start](const QString& userID) -> QWidget* {
        return new ui::calls::CallRows(userID, s->prefs(), start);
    };
    auto& settings = ui::settings::settingsHooks();
    settings.ringtoneLabel = [s] { return ui::calls::ringtone_page::toneLabel(s->prefs().global()); };
    settings.openRingtone = [s](QWidget* context) -> QCoro::Task<> {
        auto opening = nav::push(context, new ui::calls::RingtonePage(s->prefs()));
        co_await std::move(opening);
    };
}

// The call media: GStreamer's WebRTC stack in the media library, loaded by
// the first call. A back end on this machine means the peer is here too: ICE
// uses 127.0.0.1.
void wireMedia() {
    rtc::setEngineMaker([]() -> rtc::RtcEngine* {
        const std::function<bool()> loopbackOnly = [] {
            const QString host = api::Origin::host();
            return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
        };
        try {
            using Make = rtc::RtcEngine* (*)(const std::function<bool()>*);
            return reinterpret_cast<Make>(media::mediaKitEntry("fenk_media_rtc_engine"))(&loopbackOnly);
        } catch (const std::exception& e) {
            // Calls are refused with the reason: never a call without sound on the stand-in engine.
            qWarning("calls: %s", e.what());
            rtc::setEngineProblem(QString::fromUtf8(e.what()));
            return nullptr;
        }
    });
    // On a worker: the library, GStreamer, its plugins and the device list.
    rtc::setEngineWarmer([] {
        try {
            using Warm = void (*)();
            reinterpret_cast<Warm>(media::mediaKitEntry("fenk_media_warm_calls"))();
        } catch (const std::exception& e) {
            // The first call says why (the engine maker meets the same failure).
            qWarning("calls: %s", e.what());
        }
    });
}

}  // namespace

void warmCallMedia() {
    // Start-up's own work (the network, the first lists) goes first; a call
    // placed before this awaits the same work.
    constexpr int kAfterFirstFrameMs = 1'000;
    QTimer::singleShot(kAfterFirstFrameMs, qApp, [] { (void)rtc::warmEngine(); });
}

void wireCalls(Im& im, Notifier& notifier, CallService& service) {
    wireMedia();
    wireSession(im, service);
    wireNotifier(notifier, service);
    wireScreens(service);
}

}  // namespace fenk::app
