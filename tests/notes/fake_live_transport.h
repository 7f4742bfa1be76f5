/*
 * Plays the server's part for a live session under test and records what the client does. Every
 * connect stores its arguments and handlers in a list, and push, fail and end act on the newest
 * entry, so a test lets its client connect before it calls them. The stored entry and the
 * subscription handed out share one open flag, through which either side closes the stream. Posts
 * are logged first and then end as the next queued outcome says.
 */
#pragma once
// A scripted live transport: the test sees every connect and post, pushes
// event texts into the open stream and decides how posts end.
#include "notes/delta/delta_json.h"
#include "notes/live/collab.h"
#include "notes/live/live_transport.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace fenk::test {

class FakeLiveTransport : public notes::LiveTransport {
public:
    struct Connect {
        QString noteID, cid;
        std::optional<qint64> since{};
        notes::LiveStreamHandlers handlers;
        // A connect that doesn't name this field gets a new flag of its own. The pointer stays
        // good when the vector grows and moves its entries.
        std::shared_ptr<bool> open = std::make_shared<bool>(true);
    };
    struct Post {
        qint64 base = 0;
        notes::Delta delta;
    };
    enum class Outcome { Ok, Rejected, Gone, Retry, Network };

    std::vector<Connect> connects;
    std::vector<Post> posts;
    std::vector<std::optional<notes::NoteSel>> presences;
    std::deque<Outcome> postOutcomes;  // front first; Ok when empty
    int versionReads = 0;
    qint64 serverVersion = 0;

    bool streamOpen() const { return !connects.empty() && *connects.back().open; }
    // Pushes one event (its JSON) into the newest stream.
    void push(const Json& event) {
        ASSERT_TRUE(streamOpen());
        // Flag and handler are copied because the handler may connect again, which can reallocate
        // the vector under a reference into it.
        auto open = connects.back().open;
        auto onEvent = connects.back().handlers.onEvent;
        if (*open && onEvent) onEvent(QString::fromStdString(event.dump()));
    }
    void fail(std::exception_ptr error) {
        auto& c = connects.back();
        *c.open = false;
        if (c.handlers.onError) c.handlers.onError(error);
    }
    void end() {
        auto& c = connects.back();
        *c.open = false;
        if (c.handlers.onEnd) c.handlers.onEnd();
    }

    std::unique_ptr<notes::LiveSubscription> connect(const QString& noteID, const QString& cid,
                                                     std::optional<qint64> since,
                                                     notes::LiveStreamHandlers handlers) override {
        // At most one stream is open: a new connect closes the earlier ones without calling their
        // handlers.
        for (auto& c : connects) *c.open = false;
        connects.push_back({noteID, cid, since, std::move(handlers)});
        struct Sub : notes::LiveSubscription {
            std::shared_ptr<bool> open;
            // Clears only its own stream's flag, so an old subscription destroyed after a
            // reconnect leaves the new stream open.
            ~Sub() override { *open = false; }
        };
        auto sub = std::make_unique<Sub>();
        sub->open = connects.back().open;
        return sub;
    }
    QCoro::Task<void> postOps(QString, qint64 base, notes::Delta delta, QString) override {
        posts.push_back({base, delta});
        Outcome o = Outcome::Ok;
        // With Retry and Ok queued, the first post throws OpsRetry, the second succeeds, and so
        // does a third, which finds the queue empty.
        if (!postOutcomes.empty()) {
            o = postOutcomes.front();
            postOutcomes.pop_front();
        }
        switch (o) {
        case Outcome::Ok: co_return;
        case Outcome::Rejected: throw notes::OpsRejected();
        case Outcome::Gone: throw notes::LiveGone();
        case Outcome::Retry: throw notes::OpsRetry();
        case Outcome::Network: throw std::runtime_error("network down");
        }
    }
    QCoro::Task<void> presence(QString, QString, std::optional<notes::NoteSel> sel) override {
        presences.push_back(sel);
        co_return;
    }
    QCoro::Task<qint64> version(QString) override {
        ++versionReads;
        co_return serverVersion;
    }
};

inline Json helloEvent(qint64 v, const char* doc = nullptr, bool resume = false, Json users = Json::array()) {
    Json e{{"type", "hello"}, {"v", v}, {"role", "edit"}, {"resume", resume}, {"users", users}};
    // Without a doc the event has no delta key at all, rather than an empty delta.
    if (doc) e["delta"] = {{"ops", {{{"insert", doc}}}}};
    return e;
}
inline Json opEvent(qint64 v, const notes::Delta& d, const char* cid, const char* user = "u") {
    return {{"type", "op"}, {"v", v}, {"delta", notes::collab::deltaToWire(d)}, {"user", user}, {"cid", cid}};
}

}  // namespace fenk::test
