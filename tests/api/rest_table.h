#pragma once
// Request tables for the REST operations: each case calls one operation
// against the recording local back end and names the request it must send.
#include "api/biz_api.h"
#include "support/await.h"
#include "support/backend_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Table rows leave the trailing header expectations at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fenk::test {

// Any operation's task with its result dropped.
template <typename T>
QCoro::Task<> dropResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

struct RestCase {
    std::string name;
    std::function<QCoro::Task<>(api::BizApi&)> call;
    QByteArray method;
    QByteArray target;                    // raw path and query as sent, below the origin
    std::optional<Json> body;             // nullopt: no body at all
    bool bearer = true;                   // carries "Authorization: Bearer tok"
    std::optional<QByteArray> chatToken;  // expected "X-Chat-Token"
};

// A catch-all route answering `reply`, then every case once.
inline void runRestTable(const std::vector<RestCase>& cases, const Json& reply) {
    LocalBackend backend;
    backend.server.on("*", "/biz/*", [reply](const backend::HttpRequest&) {
        return backend::HttpReply::json(reply);
    });
    api::BizApi biz([] { return QString("tok"); }, [] { return QString(); });
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server.clearRequests();
        ASSERT_NO_THROW(await(c.call(biz)));
        ASSERT_EQ(backend.server.requestCount(), 1);
        const backend::HttpRequest& r = backend.server.last();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        if (c.body)
            EXPECT_EQ(r.body.toStdString(), c.body->dump());
        else
            EXPECT_TRUE(r.body.isEmpty()) << r.body.constData();
        if (c.bearer)
            EXPECT_EQ(r.header("Authorization"), "Bearer tok");
        else
            EXPECT_FALSE(r.hasHeader("Authorization"));
        if (c.chatToken) {
            EXPECT_TRUE(r.hasHeader("X-Chat-Token"));
            EXPECT_EQ(r.header("X-Chat-Token"), *c.chatToken);
        } else {
            EXPECT_FALSE(r.hasHeader("X-Chat-Token"));
        }
    }
}

}  // namespace fenk::test
