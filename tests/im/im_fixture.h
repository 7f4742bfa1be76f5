#pragma once
// One Im over the real IM channel, the stand-in core, a memory session store
// and the local back end, on the fake clock.
#include "api/http_client.h"
#include "desktop/imchannel/bridging_messenger.h"
#include "desktop/imchannel/openim_channel_bridge.h"
#include "desktop/openim/openim_native.h"
#include "engine/fake_clock.h"
#include "im/session/im.h"
#include "imcore/stub_control.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "services/secret_store.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "util/app_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QNetworkReply>

#include <algorithm>

namespace fenk::test {

class ImTest : public ::testing::Test {
protected:
    static StubCore& stub() {
        static StubCore* core = new StubCore;
        return *core;
    }

    void SetUp() override {
        stub().reset();
        // A fresh bridge per test, as the core forgets its listeners at reset.
        native_ =
            OpenIMNative::open(OpenIMNative::defaultBridgePath(), OpenIMNative::defaultCorePath());
        messenger_ = std::make_unique<imchannel::BridgingMessenger>(BinaryMessenger::platform());
        auto* messenger = messenger_.get();
        bridge_ = std::make_unique<imchannel::OpenIMChannelBridge>(
            *native_, [messenger](const std::string& listener, const Value& arguments) {
                messenger->deliver(listener, arguments);
            });
        messenger_->attach(bridge_.get());
        // The core keeps its store in the profile: every test starts from none.
        QDir(paths::appDataDir()).removeRecursively();
        backend.server.replyJson("GET", "/biz/me/session", {{"revoked", false}});
        client = std::make_unique<imsdk::IMManager>(&BinaryMessenger::I());
    }
    void TearDown() override {
        // Requests Im started without waiting (session check, live shares,
        // burn times, downloads) answer over loopback; let them end before it goes.
        drain();
        im.reset();
        stub().waitIdle();
        processEvents();
        client.reset();
        stub().waitIdle();
        processEvents();
        messenger_.reset();
        bridge_.reset();
        native_.reset();
        stub().reset();
    }

    // A store holding the given accounts (the first active).
    std::unique_ptr<SessionStore> storeWith(const std::vector<Session>& accounts) {
        auto store = await(SessionStore::open(&prefs, std::make_unique<MemorySecretStore>()));
        for (auto it = accounts.rbegin(); it != accounts.rend(); ++it) await(store->set(*it));
        return store;
    }
    static Session account(const QString& id) {
        return Session{.userID = id,
                       .imToken = "tok-" + id,
                       .chatToken = "chat-" + id,
                       .account = id + "@example.org",
                       .nickname = {},
                       .faceURL = {}};
    }
    // Boots a new Im over the accounts.
    Im& bootWith(const std::vector<Session>& accounts) {
        im = std::make_unique<Im>(client.get());
        im->hooks.setBadge = [](qint64) -> QCoro::Task<> { co_return; };
        await(im->boot(storeWith(accounts)));
        return *im;
    }
    static void processEvents() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Lets core answers and events arrive.
    void settle() {
        stub().waitIdle();
        processEvents();
        stub().waitIdle();
        processEvents();
    }
    int callCount(const std::string& fn) { return int(stub().calls(fn).size()); }
    // A request of the shared HTTP client that has not ended yet.
    static bool requestsRunning() {
        const auto replies = api::sharedClient().manager().findChildren<QNetworkReply*>();
        return std::any_of(replies.begin(), replies.end(),
                           [](QNetworkReply* r) { return !r->isFinished(); });
    }
    // Until the core and the loopback requests are done, and the work their
    // answers started has had its turn (it may send more requests).
    void drain() {
        for (int quiet = 0; quiet < 2;) {
            settle();
            if (!requestsRunning()) {
                ++quiet;
                continue;
            }
            quiet = 0;
            if (!waitUntil([] { return !requestsRunning(); })) {
                ADD_FAILURE() << "a loopback request never ended";
                return;
            }
        }
    }

    std::unique_ptr<OpenIMNative> native_;
    std::unique_ptr<imchannel::BridgingMessenger> messenger_;
    std::unique_ptr<imchannel::OpenIMChannelBridge> bridge_;
    ScopedFakeClock clock;
    LocalBackend backend;
    MemoryPreferences prefs;
    std::unique_ptr<imsdk::IMManager> client;
    std::unique_ptr<Im> im;
};

}  // namespace fenk::test
