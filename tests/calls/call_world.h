#pragma once
// Users with call services against the local back end in this process: each
// party is one signed-in device with its own IM link (the "fenk.call"
// notices come through it, as through the IM core in the app), its own
// back-end client and a fake media engine. Time is the test's: the client's
// timers run on a FakeClock and the server's call book reads the same clock.
#include "api/auth_api.h"
#include "api/biz_api.h"
#include "api/http_client.h"
#include "api/origin.h"
#include "backend/calls/call_book.h"
#include "backend/calls/call_routes.h"
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "calls/call_service.h"
#include "calls/ringtones.h"
#include "calls/rtc/fake_rtc.h"
#include "engine/fake_clock.h"
#include "im/session/im_async.h"
#include "services/preferences.h"
#include "support/await.h"
#include "util/json_safe.h"

#include <gtest/gtest.h>
#include <QNetworkReply>
#include <QWebSocket>

#include <algorithm>

#include <memory>

namespace fenk::test {

struct SilentRinger final : calls::RingPlayer {
    QStringList played;
    void play(const QString& file, bool) override { played << file; }
    void stop() override {}
};

struct CallParty {
    QString userID, device;
    api::AuthResult auth;
    std::unique_ptr<api::BizApi> biz;
    rtc::FakeRtcEngine engine;
    rtc::RtcEngine* media = nullptr;  // a real engine in place of the fake one
    std::unique_ptr<calls::CallService> service;
    QWebSocket link;
    std::vector<Json> pushes;  // every frame the link heard
    bool linked = false;

    // The service of a fresh process of this device (a restart after a crash).
    void newService() {
        service = std::make_unique<calls::CallService>();
        service->setEngine(media ? media : &engine);
        calls::CallDeps deps;
        deps.biz = biz.get();
        deps.me = [u = userID] { return std::optional<QString>(u); };
        deps.device = [d = device] { return d; };
        deps.nameOf = [](QString id) -> QCoro::Task<QString> { co_return QStringLiteral("name-") + id; };
        service->setDeps(std::move(deps));
    }
    calls::CallPhase phase() const { return service->state().phase; }
    // Records written into this user's chats so far (their "result"s).
    QStringList records() const {
        QStringList out;
        for (const Json& f : pushes) {
            if (!f.is_object() || f.value("type", std::string()) != "msg") continue;
            const std::string data =
                jsafe::text(jsafe::member(jsafe::member(f, "message"), "customElem"), "data");
            const Json d = Json::parse(data, nullptr, false);
            if (d.is_object() && d.value("type", std::string()) == "fenk.call")
                out << QString::fromStdString(d.value("result", std::string()));
        }
        return out;
    }
};

class CallWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::setInstance(&prefs);
        calls::Ringer::I().setPlayer(ringer);
        const Json seed = {
            {"users",
             {{{"userID", "u1"}, {"username", "alice"}, {"nickname", "Alice"}, {"password", "alice-pw"}},
              {{"userID", "u2"}, {"username", "bob"}, {"nickname", "Bob"}, {"password", "bob-pw"}},
              {{"userID", "u3"}, {"username", "carol"}, {"nickname", "Carol"}, {"password", "carol-pw"}},
              {{"userID", "u4"}, {"username", "dave"}, {"nickname", "Dave"}, {"password", "dave-pw"}}}},
            {"friends", Json::array({Json::array({"u1", "u2"}), Json::array({"u1", "u3"}), Json::array({"u2", "u3"}),
                                     Json::array({"u1", "u4"})})},
            {"blacks", Json{{"u4", Json::array({"u1"})}}}};
        backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        ASSERT_TRUE(server.listen());
        api::Origin::set(server.http.origin());
        book().now = [this] { return clock.clock.nowMs(); };
        book().timedSweep = false;
    }
    void TearDown() override {
        // Requests still under way (a step sent without waiting) end before their clients go.
        waitUntil([] {
            const auto replies = api::sharedClient().manager().findChildren<QNetworkReply*>();
            return std::none_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return !r->isFinished(); });
        });
        processEvents();
        parties_.clear();
        calls::Ringer::I().setPlayer(nullptr);
        Preferences::setInstance(nullptr);
        api::Origin::reset();
    }

    backend::CallBook& book() { return backend::callBookOf(server); }
    // The server's second tick: ends what is due, then commits (the pushes wait for it).
    void sweep() {
        book().sweep();
        server.store.commit();
    }

    // A signed-in device of a user, linked unless told not to.
    CallParty* party(const char* user, const char* password, const char* device, bool link = true) {
        parties_.push_back(std::make_unique<CallParty>());
        CallParty* p = parties_.back().get();
        api::AuthApi auth{QString::fromLatin1(device)};
        p->auth = await(auth.loginWith({QString::fromLatin1(user), QString::fromLatin1(password), {}, {}}));
        p->userID = p->auth.userID;
        p->device = QString::fromLatin1(device);
        const QString token = p->auth.imToken;
        p->biz = std::make_unique<api::BizApi>([token] { return token; }, [] { return QString(); });
        p->newService();
        if (link) connect(*p);
        return p;
    }
    // The IM link: "fenk.call" notices go to the party's current service.
    void connect(CallParty& p) {
        CallParty* pp = &p;
        QObject::connect(&p.link, &QWebSocket::textMessageReceived, &p.link, [pp](const QString& text) {
            const Json f = Json::parse(text.toStdString(), nullptr, false);
            pp->pushes.push_back(f);
            if (!f.is_object()) return;
            if (f.value("type", std::string()) == "reply" && f.value("id", 0) == 1) pp->linked = true;
            if (f.value("type", std::string()) != "business") return;
            // A device whose app is gone hears nothing.
            if (!pp->service) return;
            if (auto e = calls::call_service::parseCallNotice(f.value("notice", std::string())))
                im_async::spawn(pp->service->onNotice(*e));
        });
        QObject::connect(&p.link, &QWebSocket::connected, &p.link, [pp] {
            pp->link.sendTextMessage(QString::fromStdString(
                Json{{"type", "login"}, {"id", 1}, {"userID", pp->userID.toStdString()}, {"token", pp->auth.imToken.toStdString()}}
                    .dump()));
        });
        p.link.open(QUrl(server.http.origin().toString().replace("http://", "ws://") + "/im-ws"));
        ASSERT_TRUE(waitUntil([pp] { return pp->linked; }));
    }
    bool waitPhase(CallParty& p, calls::CallPhase phase, int deadlineMs = kDefaultDeadlineMs) {
        return waitUntil([&] { return p.phase() == phase; }, deadlineMs);
    }
    // Dials and waits until the callee rings. A real media engine connects in
    // real time: its tests give a longer guard (deadlineMs).
    void ring(CallParty& caller, CallParty& callee, const char* kind = "voice", int deadlineMs = kDefaultDeadlineMs) {
        const auto said = await(caller.service->start(callee.userID, QString::fromLatin1(kind)), deadlineMs);
        ASSERT_FALSE(said.has_value()) << said->toStdString();
        ASSERT_EQ(caller.phase(), calls::CallPhase::outgoing);
        ASSERT_TRUE(waitPhase(callee, calls::CallPhase::incoming, deadlineMs));
    }
    // Rings, answers and waits until both have media.
    void connectCall(CallParty& caller, CallParty& callee, const char* kind = "voice",
                     int deadlineMs = kDefaultDeadlineMs) {
        ASSERT_NO_FATAL_FAILURE(ring(caller, callee, kind, deadlineMs));
        const auto said = await(callee.service->accept(), deadlineMs);
        ASSERT_FALSE(said.has_value());
        ASSERT_TRUE(waitPhase(caller, calls::CallPhase::active, deadlineMs));
        ASSERT_TRUE(waitPhase(callee, calls::CallPhase::active, deadlineMs));
    }

    ScopedFakeClock clock;
    MemoryPreferences prefs;
    std::shared_ptr<SilentRinger> ringer = std::make_shared<SilentRinger>();
    backend::LocalServer server;

private:
    std::vector<std::unique_ptr<CallParty>> parties_;
};

}  // namespace fenk::test
