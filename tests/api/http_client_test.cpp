// The shared client: client headers only on the back end's "/biz", time-outs
// on the app clock, transport failures as NetworkError, no cookies kept.
#include "api/http_client.h"
#include "api/client_headers.h"
#include "engine/fake_clock.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using api::ClientHeaders;
using api::NetworkError;
using api::Request;

namespace {

// Fixed answers for the values that depend on the app and the system. The platform is not among
// them, so the "windows" expected below comes from the client itself.
ClientHeaders::Values fixedValues() {
    ClientHeaders::Values v;
    v.appVersion = [] { return QString("1.2.3"); };
    v.appLang = [] { return QString("en"); };
    v.sysLang = [] { return QString("en-US"); };
    return v;
}

// Restores the app's own header values after a test changed them.
struct HeaderValuesGuard {
    explicit HeaderValuesGuard(ClientHeaders::Values v) {
        api::clientHeaders().setValues(std::move(v));
    }
    // The header values belong to one object shared by the tests, so they must be put back even
    // when an ASSERT leaves a test early. A destructor does that on every way out.
    ~HeaderValuesGuard() { api::clientHeaders().setValues(ClientHeaders::defaults()); }
};

Request get(const QString& url) {
    Request r;
    r.url = Request::urlOf(url);
    return r;
}

}  // namespace

TEST(ClientHeadersRule, OnlyTheBackEndHostUnderBiz) {
    test::LocalBackend backend;
    HeaderValuesGuard values(fixedValues());
    // Matches any method and path, so every URL in the table gets a reply and only the headers
    // that arrived matter.
    backend.server.on("*", "*",
                      [](const backend::HttpRequest&) { return backend::HttpReply::empty(); });
    struct Case {
        QString url;
        bool stamped;
    };
    // "/biz" itself and everything below it count. "/bizx" and "/biz-other" begin with the same
    // letters but are other path segments, so they must stay bare. The last row has the right path
    // on another host name.
    const std::vector<Case> cases = {
        {backend.base() + "/biz", true},
        {backend.base() + "/biz/config", true},
        {backend.base() + "/biz/users/a/b?x=1", true},
        {backend.base() + "/bizx", false},
        {backend.base() + "/biz-other/x", false},
        {backend.base() + "/chat-api/account/login", false},
        {backend.base() + "/i18n/en.json", false},
        {backend.base() + "/im-api/msg/x", false},
        {backend.otherHostBase() + "/biz/config", false},
    };
    for (const Case& c : cases) {
        test::await(api::sharedClient().send(get(c.url)));
        const backend::HttpRequest& r = backend.server.last();
        // Two separate questions, because "not all" is weaker than "none". A stamped row needs all
        // four headers with the right values, and the others must not have even one of them.
        const bool all = r.header("X-Fenk-Version") == "1.2.3" &&
                         r.header("X-Fenk-Platform") == "windows" &&
                         r.header("X-Fenk-Lang") == "en" && r.header("X-Fenk-Sys-Lang") == "en-US";
        const bool any = r.hasHeader("X-Fenk-Version") || r.hasHeader("X-Fenk-Platform") ||
                         r.hasHeader("X-Fenk-Lang") || r.hasHeader("X-Fenk-Sys-Lang");
        EXPECT_EQ(c.stamped ? all : any, c.stamped) << c.url.toStdString();
    }
}

TEST(ClientHeadersRule, ValuesReplaceAndVersionFailureIsRemembered) {
    test::LocalBackend backend;
    // Declared before the guard, so it is destroyed after it. The lambda that counts here is
    // replaced by the defaults before the counter goes away.
    int asked = 0;
    ClientHeaders::Values v = fixedValues();
    v.appVersion = [&]() -> QString {
        ++asked;
        throw std::runtime_error("no package information");
    };
    v.appLang = [] { return QString(); };  // empty values are left out
    HeaderValuesGuard values(v);
    backend.server.reply("GET", "/biz/config", backend::HttpReply::empty());
    // The second round shows that the failure is remembered. Without that, the version function
    // would run again and the count would be 2.
    for (int i = 0; i < 2; ++i) {
        Request r = get(backend.base() + "/biz/config");
        // A stale value under a lower-case name must be overwritten. The check for a list with one
        // value would fail if the client only added its own header.
        r.setHeader("x-fenk-platform", "stale");
        test::await(api::sharedClient().send(r));
        const backend::HttpRequest& got = backend.server.last();
        EXPECT_FALSE(got.hasHeader("X-Fenk-Version"));
        EXPECT_FALSE(got.hasHeader("X-Fenk-Lang"));
        EXPECT_EQ(got.headerValues("X-Fenk-Platform"), QList<QByteArray>{"windows"});
        EXPECT_EQ(got.header("X-Fenk-Sys-Lang"), "en-US");
    }
    EXPECT_EQ(asked, 1);  // asked once per run, the failure is kept
}

TEST(HttpClient, DecodesByContentType) {
    test::LocalBackend backend;
    using backend::HttpReply;
    backend.server.reply("GET", "/obj", HttpReply::json({{"a", 1}}));
    backend.server.reply("GET", "/text", HttpReply::text("hello"));
    backend.server.reply("GET", "/empty", HttpReply::empty(204));
    // Types ending in "+json" are decoded like plain JSON. The 400 comes back as an ordinary
    // response: send() does not judge the status but leaves that to the callers above it.
    backend.server.reply("GET", "/problem",
                         HttpReply::text(R"({"e":1})", 400, "application/problem+json"));
    backend.server.reply("GET", "/broken", HttpReply::text("{nope", 200, "application/json"));
    EXPECT_EQ(test::await(api::sharedClient().send(get(backend.base() + "/obj"))).data,
              Json({{"a", 1}}));
    EXPECT_EQ(test::await(api::sharedClient().send(get(backend.base() + "/text"))).data, "hello");
    EXPECT_TRUE(
        test::await(api::sharedClient().send(get(backend.base() + "/empty"))).data.is_null());
    const api::Response problem =
        test::await(api::sharedClient().send(get(backend.base() + "/problem")));
    EXPECT_EQ(problem.status, 400);
    EXPECT_EQ(problem.data, Json({{"e", 1}}));
    // JSON that cannot be read is a BadReply and not a NetworkError, because the transfer itself
    // went well.
    EXPECT_THROW(test::await(api::sharedClient().send(get(backend.base() + "/broken"))),
                 api::BadReply);
}

TEST(HttpClient, TransportFailuresAreNetworkErrors) {
    test::LocalBackend backend;
    backend.server.onRaw("GET", "/garbage", backend::raw::bytes("NOT HTTP\r\n\r\n"));
    // Promises 100 bytes, sends 11 and closes. The short body must be noticed and not passed on as
    // a complete reply.
    backend.server.onRaw("GET", "/cut", [](backend::RawConnection& c) {
        c.writeHead(200, {{"Content-Length", "100"}});
        c.write("only a part");
        c.close();
    });
    backend.server.onRaw("GET", "/drop", [](backend::RawConnection& c) { c.abort(); });
    // A server is started only to get a port number and is gone when the lambda returns. Nothing
    // listens on that port afterwards, so connecting to it fails.
    const quint16 closedPort = [] {
        backend::TestServer s;
        return s.port();
    }();
    const std::vector<QString> urls = {backend.base() + "/garbage", backend.base() + "/cut",
                                       backend.base() + "/drop",
                                       QString("http://127.0.0.1:%1/x").arg(closedPort)};
    for (const QString& url : urls) {
        try {
            test::await(api::sharedClient().send(get(url)));
            ADD_FAILURE() << "no failure for " << url.toStdString();
        } catch (const NetworkError& e) {
            // These failures must not look like time-outs, since the caller can tell the two apart
            // through isTimeout().
            EXPECT_FALSE(e.isTimeout()) << url.toStdString();
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

// Opens the request and waits (in real time, without moving the clock) until
// the reply has gone out and, when the server sent bytes, until they arrived.
QNetworkReply* openAndWait(const Request& r, bool expectBytes) {
    // open() gives back the reply while it is still running, unlike send(), which waits for the
    // decoded result. The tests need that to look at the reply between two moves of the clock, and
    // they release it themselves with deleteLater().
    QNetworkReply* reply = test::await(api::sharedClient().open(r));
    bool sent = false;
    QObject::connect(reply, &QNetworkReply::requestSent, [&] { sent = true; });
    EXPECT_TRUE(test::waitUntil([&] { return sent; }));
    if (expectBytes) {
        EXPECT_TRUE(test::waitUntil([&] { return reply->bytesAvailable() > 0; }));
    }
    // The connected lambda refers to a local variable of this function. Left connected, a later
    // signal would write to it after the function has returned.
    QObject::disconnect(reply, &QNetworkReply::requestSent, nullptr, nullptr);
    return reply;
}

TEST(HttpClient, ReceiveTimeoutRunsOnTheAppClock) {
    test::LocalBackend backend;
    ScopedFakeClock fake;
    backend.server.onRaw("GET", "/stall", backend::raw::stall());
    // Five of ten promised bytes arrive, so the reply stays open in the middle of its body.
    // Together with the silent route this covers a stall before and after the first bytes.
    backend.server.onRaw("GET", "/half",
                         backend::raw::stallAfter(200, {{"Content-Length", "10"}}, "12345"));
    struct Case {
        const char* path;
        qint64 timeoutMs;  // 0: the client's own
        bool bytesFirst;
    };
    // The first two rows use the client's own limit of 30,000 ms. The last one shows that a
    // request can ask for a longer wait than that.
    const std::vector<Case> cases = {
        {"/stall", 0, false}, {"/half", 0, true}, {"/stall", 70'000, false}};
    for (const Case& c : cases) {
        Request r = get(backend.base() + c.path);
        if (c.timeoutMs) r.receiveTimeoutMs = c.timeoutMs;
        const qint64 limit = c.timeoutMs ? c.timeoutMs : 30'000;
        QNetworkReply* reply = openAndWait(r, c.bytesFirst);
        // Stops one millisecond short of the limit: 29,999 of 30,000, or 69,999 of 70,000. Events
        // are then processed before the check, so that an end that came too early would have its
        // effect first.
        fake.clock.advance(limit - 1);
        test::processEvents();
        EXPECT_FALSE(reply->isFinished()) << c.path;
        fake.clock.advance(1);
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); })) << c.path;
        const auto failure = api::HttpClient::transportError(reply);
        // An ASSERT, because the next line looks into the optional.
        ASSERT_TRUE(failure.has_value()) << c.path;
        EXPECT_EQ(failure->kind(), NetworkError::Kind::ReceiveTimeout) << c.path;
        reply->deleteLater();
    }
}

TEST(HttpClient, TotalLimitEndsARequestWhateverItsOtherTimeOuts) {
    test::LocalBackend backend;
    ScopedFakeClock fake;
    backend.server.onRaw("GET", "/stall", backend::raw::stall());
    Request r = get(backend.base() + "/stall");
    // The receive limit is six times the total limit, so only the total one can end the request at
    // 10,000 ms.
    r.receiveTimeoutMs = 60'000;
    r.totalTimeoutMs = 10'000;
    QNetworkReply* reply = openAndWait(r, false);
    fake.clock.advance(9'999);
    test::processEvents();
    EXPECT_FALSE(reply->isFinished());
    fake.clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    const auto failure = api::HttpClient::transportError(reply);
    ASSERT_TRUE(failure.has_value());
    // Only asks for some kind of time-out, leaving open which one a total limit is reported as.
    EXPECT_TRUE(failure->isTimeout());
    reply->deleteLater();
}

TEST(HttpClient, ReceiveTimeoutFailsTheAwaitedRequest) {
    test::LocalBackend backend;
    ScopedFakeClock fake;
    backend.server.onRaw("GET", "/stall", backend::raw::stall());
    std::optional<NetworkError> failure;
    bool done = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable that outlives the task. Calling a temporary lambda would leave those captures
    // dangling after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await api::sharedClient().send(get(backend.base() + "/stall"));
        } catch (const NetworkError& e) {
            failure = e;
        }
        done = true;
    };
    auto task = run();
    // The clock may move only after the request has reached the server. Moved earlier, it could
    // end the request before it was sent, which is the case of a separate test below.
    ASSERT_TRUE(test::waitUntil([&] { return backend.server.requestCount() == 1; }));
    // Whichever phase the reply is in, 45 s of app time end it.
    fake.clock.advance(45'000);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->isTimeout());
}

namespace {
// Qt's warnings about network replies, kept while it lives.
struct ReplyWarnings {
    ReplyWarnings() {
        // The list is static and outlives each object, so it is cleared to keep the warnings of an
        // earlier use out.
        seen().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything and
        // reaches the list through a static function. Messages that do not match are dropped and
        // not passed on to the previous handler.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && text.contains("QNetworkReply")) seen() << text;
        });
    }
    ~ReplyWarnings() { qInstallMessageHandler(previous); }
    static QStringList& seen() {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous;
};
}  // namespace

// A request started by a timer and timed out in the same move of the clock:
// Qt has not yet started a request with a body when the time-out ends it.
TEST(HttpClient, ATimeOutBeforeTheRequestStartedEndsItOnce) {
    test::LocalBackend backend;
    ScopedFakeClock fake;
    ReplyWarnings warnings;
    backend.server.reply("POST", "/biz/msgs/delete", backend::HttpReply::json({{"ok", true}}));
    int ended = 0;
    std::optional<NetworkError> failure;
    auto run = [&]() -> QCoro::Task<> {
        Request r;
        r.method = "POST";
        r.url = Request::urlOf(backend.base() + "/biz/msgs/delete");
        r.body = QByteArray(R"({"seqs":[1]})");
        try {
            co_await api::sharedClient().send(std::move(r));
        } catch (const NetworkError& e) {
            failure = e;
        }
        ++ended;
    };
    // The task is created later, inside the timer's callback, but has to live on after that
    // callback returns. The optional gives it a place in the test's own scope.
    std::optional<QCoro::Task<>> task;
    fake.clock.singleShot(1'000, nullptr, [&] { task.emplace(run()); });
    // A single move covers both events: the timer fires at 1,000 ms, and the 19,000 ms left are
    // too few for the 30,000 ms receive limit. The time-out that ends the request is therefore the
    // one for connecting.
    fake.clock.advance(20'000);
    // Given real time to go out, the ended request must neither reach the back
    // end nor report again on its ended reply (waits out the deadline when right).
    test::waitUntil([&] { return backend.server.requestCount() > 0; }, 500);
    EXPECT_EQ(backend.server.requestCount(), 0);
    // Objects released with deleteLater() may not be deleted by plain event processing, so the
    // pending deletions are sent by hand. The wait ends when the manager has no replies left,
    // which shows that the ended one was released.
    ASSERT_TRUE(test::waitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return api::sharedClient().manager().findChildren<QNetworkReply*>().isEmpty();
    }));
    // The coroutine must finish exactly once, although the time-out came before Qt had started the
    // request.
    EXPECT_EQ(ended, 1);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), NetworkError::Kind::ConnectTimeout);
    // Aborting a reply in this early state must not make Qt complain about it. Any warning that
    // was caught is printed as the failure text.
    EXPECT_TRUE(ReplyWarnings::seen().isEmpty()) << ReplyWarnings::seen().join("\n").toStdString();
}

TEST(HttpClient, KeepsNoCookies) {
    test::LocalBackend backend;
    // The cookie is valid for the whole host, so a client with a cookie store would send it along
    // with the next request. Both requests go through the same shared client, as they do in the
    // app's own calls.
    backend.server.reply("GET", "/set",
                         backend::HttpReply::empty(204).header("Set-Cookie", "sid=secret; Path=/"));
    backend.server.reply("GET", "/next", backend::HttpReply::empty(204));
    test::await(api::sharedClient().send(get(backend.base() + "/set")));
    test::await(api::sharedClient().send(get(backend.base() + "/next")));
    EXPECT_FALSE(backend.server.last().hasHeader("Cookie"));
}
