#pragma once
// A local back end for one test: a TestServer on 127.0.0.1, with the app's
// back-end origin pointed at it for the test's lifetime.
//
//   fenk::test::LocalBackend backend;
//   backend.server.replyJson("GET", "/biz/config", {{"nudge", true}});
//   ... await the client ...
//   EXPECT_EQ(backend.server.last().rawPath, "/biz/config");
#include "api/origin.h"
#include "backend/test_server.h"

namespace fenk::test {

class LocalBackend {
public:
    LocalBackend() { api::Origin::set(server.origin()); }
    ~LocalBackend() { api::Origin::reset(); }
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // The origin text, e.g. "http://127.0.0.1:40123".
    QString base() const { return server.origin().toString(); }
    // The same server reached under another host name ("localhost"), for
    // rules that depend on the host being the back end's.
    QString otherHostBase() const {
        return QStringLiteral("http://localhost:%1").arg(server.port());
    }

    backend::TestServer server;
};

}  // namespace fenk::test
