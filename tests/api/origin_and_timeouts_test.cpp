// The back-end origin setting, and the connect time-out of a reply that never
// gets on the wire.
#include "api/origin.h"
#include "api/reply_timeouts.h"
#include "engine/fake_clock.h"
#include "support/await.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using api::Origin;

// Walks the order of precedence from the bottom up: default, then environment, then override, and
// back down by removing the override.
TEST(Origin, OverrideEnvironmentAndDefault) {
    // The environment belongs to the whole process, so the override and any inherited variable are
    // cleared before the default can be checked.
    Origin::reset();
    qunsetenv(Origin::kEnvironmentVariable);
    EXPECT_EQ(Origin::base(), Origin::kDefault);
    struct Case {
        const char* env;
        QString base;  // what the environment gives
    };
    // Accepted values come back normalised: the host in lower case, the final slash dropped and
    // outer blanks trimmed. A path, user info, another scheme or plain text gives the default
    // instead of a repaired value.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://Example.ORG/", "https://example.org"},
        {"  http://[::1]:99  ", "http://[::1]:99"},
        {"http://h:1/some/path", Origin::kDefault},  // only an origin is accepted
        {"http://user:pw@h:1", Origin::kDefault},
        {"ftp://h", Origin::kDefault},
        {"not a url", Origin::kDefault},
    };
    // Nothing is reset between rounds, so base() has to follow the variable as it changes.
    for (const Case& c : cases) {
        qputenv(Origin::kEnvironmentVariable, c.env);
        EXPECT_EQ(Origin::base(), c.base) << c.env;
    }
    qputenv(Origin::kEnvironmentVariable, "http://127.0.0.1:8080");
    EXPECT_TRUE(Origin::set(QUrl("http://127.0.0.1:4000")));
    EXPECT_EQ(Origin::base(), "http://127.0.0.1:4000");  // the override wins
    EXPECT_EQ(api::bizBase(), "http://127.0.0.1:4000/biz");
    EXPECT_EQ(api::chatApiBase(), "http://127.0.0.1:4000/chat-api");
    // A path with a query is refused through the return value, and host() must not turn into "h".
    EXPECT_FALSE(Origin::set(QUrl("http://h/x?y")));
    EXPECT_EQ(Origin::host(), "127.0.0.1");
    // Reset drops the override only, so the environment's port 8080 shows again in place of 4000.
    Origin::reset();
    EXPECT_EQ(Origin::base(), "http://127.0.0.1:8080");
    qunsetenv(Origin::kEnvironmentVariable);
}

namespace {
// A reply that never connects: nothing arrives until it is aborted.
class SilentReply : public QNetworkReply {
public:
    SilentReply() { open(QIODevice::ReadOnly); }
    // The error and the finished flag are set before the signal, so a slot on finished() already
    // sees both.
    void abort() override {
        setError(OperationCanceledError, "aborted");
        setFinished(true);
        emit finished();
    }
    // Emits Qt's own signal for a request that has gone out, which is what moves the time-out from
    // connecting to receiving.
    void connected() { emit requestSent(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};
}  // namespace

// Each round stops one millisecond short of the limit and then steps over it. In the second round
// the reply is still open at 29,999 ms, which shows that sending the request called off the 15,000
// ms connect limit.
TEST(ReplyTimeouts, ConnectThenReceive) {
    ScopedFakeClock fake;
    struct Case {
        bool sent;
        qint64 fireAt;
        api::NetworkError::Kind kind;
    };
    const std::vector<Case> cases = {
        {false, 15'000, api::NetworkError::Kind::ConnectTimeout},
        {true, 30'000, api::NetworkError::Kind::ReceiveTimeout},
    };
    for (const Case& c : cases) {
        SilentReply reply;
        api::ReplyTimeouts::arm(&reply, 15'000, 30'000);
        if (c.sent) reply.connected();
        // advance() is relative, and one clock serves both rounds, so each limit counts from that
        // round's arm() call.
        fake.clock.advance(c.fireAt - 1);
        EXPECT_FALSE(reply.isFinished()) << c.fireAt;
        fake.clock.advance(1);
        EXPECT_TRUE(reply.isFinished()) << c.fireAt;
        EXPECT_EQ(api::ReplyTimeouts::firedOn(&reply), c.kind);
    }
}
