/*
 * Joins group calls to the IM session, the one-to-one calls and the group chat's screens.
 * wireGroupCalls only installs hooks; the service gets its dependencies later, when the session
 * reports its call services ready, and then restores. The ready, account-exit and notice hooks
 * wrap the handlers found at wiring time, so the one-to-one calls' wiring has to run first for its
 * handlers to be kept. Media goes through a replaceable engine pointer whose default loads the
 * media library on first use. Im and the service are held by raw pointer and must outlive the
 * hooks.
 */
#include "app/gcall_wiring.h"

#include "api/app_config.h"
#include "api/biz_api.h"
#include "api/origin.h"
#include "calls/call_peer_name.h"
#include "calls/call_service.h"
#include "calls/rtc/rtc_engine.h"
#include "calls/ringtones.h"
#include "gcalls/gcall_record.h"
#include "gcalls/gcall_service.h"
#include "im/kinds/kind_hooks.h"
#include "im/session/account_exit.h"
#include "im/session/im.h"
#include "im/session/im_async.h"
#include "media/media_kit.h"
#include "services/session_store.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/rows/gcall_record_block.h"
#include "ui/gcalls/gcall_admin_switch.h"
#include "ui/gcalls/gcall_banner.h"
#include "ui/gcalls/gcall_entry.h"
#include "ui/groups/group_hooks.h"

#include <QHostAddress>

namespace fenk::app {
namespace {

using gcalls::FaceName;
using gcalls::GcallService;

std::optional<QString> faceOf(const std::string& url) {
    return url.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(url));
}

// The group chat's id, name and face as its conversation names them.
struct ChatGroup {
    QString id, name;
    std::optional<QString> face;
};
ChatGroup chatGroupOf(ui::chat::ChatPage& page) {
    const auto& conv = page.conv();
    return {page.who().groupID.value_or(QString()), QString::fromStdString(conv.showName()),
            faceOf(conv.faceURL())};
}

gcalls::GcallDeps depsFor(Im& im) {
    Im* imp = &im;
    gcalls::GcallDeps deps;
    // Looked up at each call because the store may be null at that moment; the id is then empty.
    auto device = [imp] { return imp->store() ? imp->store()->deviceID() : QString(); };
    deps.api = std::make_shared<gcalls::GcallApi>(gcalls::GcallApi::bizTransport(im.biz()), device);
    deps.me = [imp] { return imp->userID.get().value_or(QString()); };
    // The name look-up stands outside the try, so an exception from it reaches the caller, while a
    // failed user query only leaves the face unset.
    deps.userOf = [imp](QString uid) -> QCoro::Task<FaceName> {
        FaceName out{std::nullopt, uid};
        auto naming = calls::call_service::callPeerName(*imp, uid);
        out.name = co_await std::move(naming);
        try {
            auto users = imp->client().userManager().getUsersInfo({uid.toStdString()});
            const auto found = co_await std::move(users);
            if (!found.empty()) out.face = faceOf(found.front().faceURL());
        } catch (...) {
        }
        co_return out;
    };
    deps.groupOf = [imp](QString gid) -> QCoro::Task<FaceName> {
        // Starts with the id as the name: an unknown group, a failed query or an empty groupName
        // leaves it, so gid 42 comes back named 42.
        FaceName out{std::nullopt, gid};
        try {
            auto groups = imp->client().groupManager().getGroupsInfo({gid.toStdString()});
            const auto found = co_await std::move(groups);
            if (!found.empty()) {
                out.face = faceOf(found.front().faceURL());
                if (!found.front().groupName().empty()) out.name = QString::fromStdString(found.front().groupName());
            }
        } catch (...) {
        }
        co_return out;
    };
    deps.alert = [](QString uid) {
        calls::Ringer::I().play(calls::CallService::I().prefs().toneFor(uid), true);
    };
    deps.stopAlert = [] { calls::Ringer::I().stop(); };
    // The counterpart of busyElsewhere, which wireGroupCalls sets for the opposite direction.
    deps.inCall = [] { return calls::CallService::I().inCall(); };
    // The engine pointer is read here, so a replacement has to be set before the session reports
    // its call services ready.
    deps.rtc = gcallRelayEngine();
    deps.lostSeconds = [] { return calls::CallService::I().lostAfter(); };
    return deps;
}

// Group-call media from the media library, loaded when a group call first
// needs it (never at start). A back end on this machine: ICE uses 127.0.0.1.
class KitRelayEngine final : public gcalls::RelayEngine {
public:
    QCoro::Task<rtc::StreamPtr> userMedia(bool video) override { return real().userMedia(video); }
    QCoro::Task<rtc::StreamPtr> screenMedia() override { return real().screenMedia(); }
    std::unique_ptr<gcalls::RelayConnection> connect(const Json& iceServers) override {
        return real().connect(iceServers);
    }
    rtc::StreamPtr wrap(const rtc::TrackPtr& track, const QString& label) override {
        return real().wrap(track, label);
    }
    void setSpeaker(bool on) override { real().setSpeaker(on); }

private:
    // Loads the engine on first use and keeps it. A failure leaves real_ null, so the next call
    // tries to load again.
    gcalls::RelayEngine& real() {
        if (real_) return *real_;
        const std::function<bool()> loopbackOnly = [] {
            const QString host = api::Origin::host();
            return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
        };
        using Make = gcalls::RelayEngine* (*)(const std::function<bool()>*);
        // Throws when the library is missing: the call then fails like any media failure.
        real_.reset(reinterpret_cast<Make>(media::mediaKitEntry("fenk_media_relay_engine"))(&loopbackOnly));
        if (!real_) throw std::runtime_error("no group-call media");
        return *real_;
    }
    std::unique_ptr<gcalls::RelayEngine> real_;
};

}  // namespace

std::unique_ptr<rtc::VideoRenderer> makeGcallRenderer() {
    // The engine's renderer shows any stream of the media library, the relay's too.
    return rtc::engine().createRenderer();
}

// Returns the pointer itself by reference, so assigning to the result swaps the engine. The
// pointer owns nothing; the default is a static object.
gcalls::RelayEngine*& gcallRelayEngine() {
    static KitRelayEngine kit;
    static gcalls::RelayEngine* engine = &kit;
    return engine;
}

void wireGroupCalls(Im& im, GcallService& service) {
    Im* imp = &im;
    GcallService* s = &service;
    // One call at a time: a group call being entered or held makes the one-to-one calls busy.
    calls::CallService::busyElsewhere = [s] { return s->busy(); };
    auto before = im.hooks.callServicesReady;
    im.hooks.callServicesReady = [imp, s, before] {
        if (before) before();
        s->attach(depsFor(*imp));
        im_async::spawn(s->restore());
    };
    auto endOneToOne = account_exit::endCalls();
    account_exit::endCalls() = [s, endOneToOne]() -> QCoro::Task<> {
        if (endOneToOne) {
            auto ending = endOneToOne();
            co_await std::move(ending);
        }
        // By now the earlier handler, if there was one, has finished. An incoming call is
        // declined; every other phase goes through leave(), with no check here that a call is
        // held.
        if (s->phase == gcalls::GcallPhase::incoming) {
            auto declining = s->decline();
            co_await std::move(declining);
        } else {
            auto leaving = s->leave();
            co_await std::move(leaving);
        }
    };
    auto oneToOne = im.hooks.gcallNotice;
    im.hooks.gcallNotice = [s, oneToOne](const std::string& text) {
        auto event = gcalls::gcall_models::parseGcallNotice(text);
        // Text that does not parse as a group-call notice goes to the earlier handler, or counts
        // as not handled when there is none. A parsed one ends here with true.
        if (!event) return oneToOne ? oneToOne(text) : false;
        s->onNotice(std::move(*event));
        return true;
    };
    ui::groups::groupHooks().groupCallAdminSwitch = [s](const QString& groupID) -> QWidget* {
        return new ui::gcalls::GcallAdminOnlySwitch(groupID, *s);
    };
    auto& chat = ui::chat::frame::ChatFrame::groupCallHook();
    chat.button = [s](ui::chat::ChatPage& page) -> QWidget* {
        const ChatGroup g = chatGroupOf(page);
        return new ui::gcalls::GcallButton(g.id, g.name, g.face, *s);
    };
    chat.banner = [s](ui::chat::ChatPage& page) -> QWidget* {
        const ChatGroup g = chatGroupOf(page);
        return new ui::gcalls::GcallBanner(g.id, g.name, g.face, *s);
    };
    ui::chat::rows::gcallRecordStartHook() = [s](ui::chat::ChatPage& page, QString media) {
        // ChatGroup holds its own strings, so the started call does not refer to the page's
        // conversation for them.
        const ChatGroup g = chatGroupOf(page);
        im_async::spawn(ui::gcalls::startGroupCall(&page, *s, g.id, std::move(media), g.face, g.name));
    };
    kinds::KindHooks::I().groupCallSummary = [](const kinds::Msg& m) {
        return gcalls::gcall_record::gcallRecordSummary(m);
    };
}

}  // namespace fenk::app
