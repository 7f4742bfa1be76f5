/*
 * Runs real group-call services against a real local server inside one test process. SetUp seeds
 * five users and starts the server, and party() then logs one of them in, builds a service for
 * that device and opens its socket. Requests leave through a transport that logs them and can hold
 * one back, while notices come in over the socket and are passed to the service. The clock moves
 * in small steps, with network traffic allowed to land around each one. TearDown frees held
 * requests and lets replies finish before it destroys the parties.
 */
#pragma once
// Members of a group with group-call services against the local back end in
// this process: each party is one signed-in device with its own IM link
// (the "fenk.gcall" notices come through it), its own back-end client and
// a fake relay engine; the back end runs the fake relay (SDP and mids only).
// Time is the test's: the client's timers and the server's book share a FakeClock.
#include "api/auth_api.h"
#include "api/biz_api.h"
#include "api/http_client.h"
#include "api/origin.h"
#include "backend/calls/gcall_book.h"
#include "backend/calls/gcall_routes.h"
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "engine/fake_clock.h"
#include "gcalls/gcall_service.h"
#include "gcalls/fake_relay.h"
#include "services/preferences.h"
#include "support/await.h"
#include "util/json_safe.h"

#include <gtest/gtest.h>
#include <QNetworkReply>
#include <QWebSocket>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace fenk::test {

// The transport, the stubs and the socket handlers keep this object's raw address, so it must not
// move while they live. party() holds it behind a unique_ptr for that reason.
struct GcallParty {
    QString userID, device;
    api::AuthResult auth;
    std::unique_ptr<api::BizApi> biz;
    FakeRelayEngine engine;
    // Read by newService() alone. party() has already built a service by the time it returns, so a
    // test that sets this has to call newService() again.
    gcalls::RelayEngine* media = nullptr;  // a real engine instead of the fake one
    // Declared after the engine, whose address it is given, so that it is destroyed first and
    // never outlives it.
    std::unique_ptr<gcalls::GcallService> service;
    std::shared_ptr<gcalls::GcallApi> api;
    QWebSocket link;
    // Every frame from the socket in order of arrival, unfiltered; records() and notices() pick
    // out what they need.
    std::vector<Json> pushes;
    bool linked = false;
    bool oneToOne = false;  // deps.inCall answers this
    QStringList alerts;
    int stops = 0;
    // Requests on their way: the test holds the next request to one route
    // until it lets go (release()).
    struct Hold {
        std::coroutine_handle<> waiting{};
        bool released = false;
    };
    // Awaiters may be copied by the promise: the state lives behind a pointer.
    struct HoldAwait {
        std::shared_ptr<Hold> hold;
        // Already true if the release came before the coroutine suspended, in which case the
        // request goes straight on.
        bool await_ready() const noexcept { return hold->released; }
        void await_suspend(std::coroutine_handle<> h) { hold->waiting = h; }
        void await_resume() const noexcept {}
    };
    QString holdPath;
    std::shared_ptr<Hold> hold;
    // True only once the coroutine has really suspended and can be resumed; setting holdPath alone
    // does not count.
    bool holding() const { return hold && hold->waiting && !hold->released; }
    void release() {
        holdPath.clear();
        if (!hold) return;
        // Detached before resuming, because the coroutine runs on inside resume() and may send
        // further requests through the same transport. Clearing holdPath first keeps those from
        // being held as well.
        auto h = std::exchange(hold, nullptr);
        h->released = true;
        if (h->waiting) h->waiting.resume();
    }
    QStringList sent;  // "METHOD path" of every request

    void newService() {
        service = std::make_unique<gcalls::GcallService>();
        auto transport = gcalls::GcallApi::bizTransport(*biz);
        GcallParty* self = this;
        api = std::make_shared<gcalls::GcallApi>(
            [transport, self](QByteArray method, QString path, std::optional<Json> body,
                              api::HeaderList headers) -> QCoro::Task<Json> {
                // Logged before the hold is looked at, so a held request shows up here although
                // the server has not seen it yet.
                self->sent << QString::fromLatin1(method) + QLatin1Char(' ') + path;
                if (!self->holdPath.isEmpty() && path.endsWith(self->holdPath)) {
                    // The coroutine keeps its own share of the gate, so the state survives when
                    // release() takes the party's pointer away.
                    auto gate = std::make_shared<GcallParty::Hold>();
                    self->hold = gate;
                    HoldAwait held{gate};
                    co_await held;
                }
                // The arguments are moved only here, after the log and the suffix check have
                // finished reading the path.
                auto step1 = transport(std::move(method), std::move(path), std::move(body), std::move(headers));
                co_return co_await std::move(step1);
            },
            [d = device] { return d; });
        gcalls::GcallDeps deps;
        deps.api = api;
        // Copied when the service is built, as the device id is, so party() has to fill in both
        // before it calls newService().
        deps.me = [u = userID] { return u; };
        deps.userOf = [](QString uid) -> QCoro::Task<gcalls::FaceName> {
            co_return gcalls::FaceName{std::nullopt, QStringLiteral("name-") + uid};
        };
        deps.groupOf = [](QString gid) -> QCoro::Task<gcalls::FaceName> {
            co_return gcalls::FaceName{std::nullopt, QStringLiteral("group-") + gid};
        };
        deps.alert = [self](QString uid) { self->alerts << uid; };
        deps.stopAlert = [self] { ++self->stops; };
        deps.inCall = [self] { return self->oneToOne; };
        deps.rtc = media ? media : &engine;
        deps.lostSeconds = [] { return 30; };
        service->attach(std::move(deps));
    }
    gcalls::GcallPhase phase() const { return service->phase; }
    // Group records written into the group so far (their "gcall" objects).
    std::vector<Json> records() const {
        std::vector<Json> out;
        for (const Json& f : pushes) {
            if (jsafe::text(f, "type") != "msg") continue;
            // The record is JSON carried as a string inside the message, hence the second parse.
            // With exceptions turned off, text that is not JSON gives a discarded value instead of
            // throwing.
            const Json d = Json::parse(jsafe::text(jsafe::member(jsafe::member(f, "message"), "customElem"), "data"),
                                       nullptr, false);
            if (jsafe::member(d, "gcall").is_object()) out.push_back(d["gcall"]);
        }
        return out;
    }
    // Parsed again from the stored frames, so it also covers notices the service chose to ignore.
    std::vector<gcalls::GcallEvent> notices() const {
        std::vector<gcalls::GcallEvent> out;
        for (const Json& f : pushes)
            if (jsafe::text(f, "type") == "business")
                if (auto e = gcalls::gcall_models::parseGcallNotice(jsafe::text(f, "notice"))) out.push_back(*e);
        return out;
    }
};

class GcallWorld : public ::testing::Test {
protected:
    // Config the seed carries (tests add limits before SetUp).
    Json config = Json{{"gcallMaxPeople", 4}, {"gcallMaxVideo", 2}};

    void SetUp() override {
        // One store serves all parties of a test, so a preference written by one device is visible
        // to the others.
        Preferences::setInstance(&prefs);
        Json users = Json::array();
        const char* names[] = {"alice", "bob", "carol", "dave", "erin"};
        for (int i = 0; i < 5; ++i)
            users.push_back(Json{{"userID", "u" + std::to_string(i + 1)}, {"username", names[i]},
                                 {"nickname", names[i]}, {"password", std::string(names[i]) + "-pw"}});
        const Json seed = {
            {"users", users},
            {"friends", Json::array({Json::array({"u1", "u2"})})},
            {"config", config},
            {"groups",
             Json::array({Json{{"groupID", "g1"}, {"groupName", "Team"}, {"owner", "u1"},
                               {"members", {"u1", "u2", "u3", "u4", "u5"}}, {"admins", Json::array({"u2"})}},
                          Json{{"groupID", "g2"}, {"groupName", "News"}, {"owner", "u1"},
                               {"members", {"u1", "u2"}}, {"ex", R"({"channel":true})"}},
                          Json{{"groupID", "g3"}, {"groupName", "Other"}, {"owner", "u3"},
                               {"members", {"u3", "u4", "u1"}}}})}};
        backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        ASSERT_TRUE(server.listen());
        // Comes after listen() because the address is taken from the running server, and before
        // any party logs in, as their clients need it.
        api::Origin::set(server.http.origin());
        // Puts the server's book on the same fake clock as the client timers. With the timed sweep
        // off as well, the book is swept when a test calls sweep().
        book().now = [this] { return clock.clock.nowMs(); };
        book().timedSweep = false;
        sfu.install(book());
    }
    void TearDown() override {
        // A request still held would never finish and its coroutine would stay suspended, so each
        // one is let go before the wait for open replies.
        for (auto& p : parties_) p->release();
        waitUntil([] {
            const auto replies = api::sharedClient().manager().findChildren<QNetworkReply*>();
            return std::none_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return !r->isFinished(); });
        });
        processEvents();
        // The services go while the preferences and the origin are still set, since both are reset
        // right after.
        parties_.clear();
        Preferences::setInstance(nullptr);
        api::Origin::reset();
    }

    backend::GcallBook& book() { return backend::gcallBookOf(server); }
    void sweep() {
        book().sweep();
        server.store.commit();
    }

    // The returned pointer stays valid until TearDown, even when more parties are added. With link
    // set to false the party can still send requests but receives no notices.
    GcallParty* party(const char* user, const char* device, bool link = true) {
        parties_.push_back(std::make_unique<GcallParty>());
        GcallParty* p = parties_.back().get();
        api::AuthApi auth{QString::fromLatin1(device)};
        p->auth = await(auth.loginWith({QString::fromLatin1(user), QString::fromLatin1(user) + "-pw", {}, {}}));
        p->userID = p->auth.userID;
        p->device = QString::fromLatin1(device);
        const QString token = p->auth.imToken;
        p->biz = std::make_unique<api::BizApi>([token] { return token; }, [] { return QString(); });
        p->newService();
        if (link) connect(*p);
        return p;
    }
    void connect(GcallParty& p) {
        GcallParty* pp = &p;
        // Handlers are connected before the socket is opened, so no early frame is missed. The
        // service is looked up for each frame, which lets a service swapped in by newService()
        // receive the later ones.
        QObject::connect(&p.link, &QWebSocket::textMessageReceived, &p.link, [pp](const QString& text) {
            const Json f = Json::parse(text.toStdString(), nullptr, false);
            pp->pushes.push_back(f);
            // Id 1 is the number given to the login message below, so this is its answer and marks
            // the link as ready.
            if (jsafe::text(f, "type") == "reply" && jsafe::integer(f, "id") == 1) pp->linked = true;
            if (jsafe::text(f, "type") != "business" || !pp->service) return;
            if (auto e = gcalls::gcall_models::parseGcallNotice(jsafe::text(f, "notice"))) pp->service->onNotice(*e);
        });
        QObject::connect(&p.link, &QWebSocket::connected, &p.link, [pp] {
            pp->link.sendTextMessage(QString::fromStdString(
                Json{{"type", "login"}, {"id", 1}, {"userID", pp->userID.toStdString()}, {"token", pp->auth.imToken.toStdString()}}
                    .dump()));
        });
        p.link.open(QUrl(server.http.origin().toString().replace("http://", "ws://") + "/im-ws"));
        // A failed assertion only returns from connect(); party() still hands out the party, and
        // the test goes on with a failure recorded.
        ASSERT_TRUE(waitUntil([pp] { return pp->linked; }));
    }
    bool waitPhase(GcallParty& p, gcalls::GcallPhase phase) {
        return waitUntil([&] { return p.phase() == phase; });
    }
    // Waits until no request is on its way (a held one excepted), so what
    // a timer started has landed before the clock moves on.
    void settle() {
        waitUntil([this] {
            for (auto& p : parties_)
                if (p->holding()) return true;
            // Replies are children of the network manager that created them, and the parties share
            // one client, so a single search covers them all.
            const auto replies = api::sharedClient().manager().findChildren<QNetworkReply*>();
            return std::none_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return !r->isFinished(); });
        });
        processEvents();
    }
    // Advances the shared clock in steps, letting replies and notices land between them.
    void advance(qint64 ms, qint64 step = 250) {
        for (qint64 done = 0; done < ms; done += step) {
            settle();
            // The last step is cut to what is left: advance(600) moves the clock by 250, 250 and
            // 100 ms.
            clock.clock.advance(std::min(step, ms - done));
            settle();
        }
    }

    // Declared first, so the fake clock is in place before the server is built and is still there
    // when the server is destroyed.
    ScopedFakeClock clock;
    MemoryPreferences prefs;
    backend::LocalServer server;
    FakeSfu sfu;

private:
    std::vector<std::unique_ptr<GcallParty>> parties_;
};

}  // namespace fenk::test
