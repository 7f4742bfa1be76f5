#pragma once
// One Im over the real IM channel, the stand-in core, a memory session store
// and the local back end, on the fake clock.
#include "desktop/imchannel/desktop_im_binding.h"
#include "engine/fake_clock.h"
#include "im/session/im.h"
#include "imcore/stub_control.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "services/secret_store.h"
#include "support/await.h"
#include "support/backend_fixture.h"

#include <gtest/gtest.h>
#include <QDir>

namespace fenk::test {

class ImTest : public ::testing::Test {
protected:
    static StubCore& stub() {
        static StubCore* core = new StubCore;
        return *core;
    }

    void SetUp() override {
        imchannel::DesktopIMBinding::ensureInitialized();
        stub().reset();
        QDir(Im::documentsDir()).removeRecursively();
        backend.server.replyJson("GET", "/biz/me/session", {{"revoked", false}});
        client = std::make_unique<imsdk::IMManager>(&BinaryMessenger::I());
    }
    void TearDown() override {
        im.reset();
        stub().waitIdle();
        processEvents();
        // The process's bridge remembers a started core; the next test starts afresh.
        try {
            await(client->unInitSDK());
        } catch (...) {
        }
        client.reset();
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
                       .account = id + "@example.org"};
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

    ScopedFakeClock clock;
    LocalBackend backend;
    MemoryPreferences prefs;
    std::unique_ptr<imsdk::IMManager> client;
    std::unique_ptr<Im> im;
};

}  // namespace fenk::test
