// The public configuration: defaults, lenient reading with the clamps, the
// five-minute spacing on the app clock, and failed loads that change nothing.
#include "api/app_config.h"
#include "backend/public_service.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace fenk;
using api::AppConfig;
using api::PublicConfig;
using backend::HttpReply;

TEST(PublicConfig, DefaultsForEmptyAndMisshapenAnswers) {
    const PublicConfig defaults;
    for (const char* json :
         {R"({})", R"({"register":[true],"upload":"big","edit":5,"forBoth":null})",
          R"({"registerOpen":"true","nudge":1,"calls":null,"pinMax":"20"})"})
        EXPECT_TRUE(PublicConfig::fromJson(Json::parse(json)) == defaults) << json;
}

// Every row parses its own document and reads one member back as an int, so numbers and flags can
// share a table. The rows cover three things: limits that hold a value, values that fall back to
// the default, and fractions that are cut.
TEST(PublicConfig, MembersAndClamps) {
    struct Case {
        const char* json;
        // Flags are widened with int(). Two flags are packed into one number, tens for the first
        // and units for the second, so phone on and email off read as 1 * 10 + 0 = 10. A mix-up
        // between the two would give 1 or 11 instead.
        std::function<int(const PublicConfig&)> field;
        int want;
    };
    // callLostSeconds is held between 10 and 120: 5 and -3 give 10, and 500 gives 120. Fractions
    // are cut, not rounded, so 45.9 gives 45 and 12.7 gives 12. Zero depends on the member:
    // usernameDays keeps 0, while edit minutes of 0 gives 5 and fileMB of 0 gives 200. A
    // revokeHours of 0.5 is cut to 0 and kept, but -2 gives 24. The huge 1e300 ends at INT_MAX
    // instead of overflowing the int.
    const std::vector<Case> cases = {
        {R"({"callLostSeconds":5})", [](auto& c) { return c.callLostSeconds; }, 10},
        {R"({"callLostSeconds":500})", [](auto& c) { return c.callLostSeconds; }, 120},
        {R"({"callLostSeconds":45.9})", [](auto& c) { return c.callLostSeconds; }, 45},
        {R"({"callLostSeconds":-3})", [](auto& c) { return c.callLostSeconds; }, 10},
        {R"({"callLostSeconds":"30"})", [](auto& c) { return c.callLostSeconds; }, 30},
        {R"({"usernameDays":0})", [](auto& c) { return c.usernameDays; }, 0},
        {R"({"usernameDays":-1})", [](auto& c) { return c.usernameDays; }, 1},
        {R"({"usernameDays":2.5})", [](auto& c) { return c.usernameDays; }, 2},
        {R"({"edit":{"minutes":0}})", [](auto& c) { return c.editMinutes; }, 5},
        {R"({"edit":{"minutes":12.7,"enabled":false}})", [](auto& c) { return c.editMinutes; }, 12},
        {R"({"edit":{"enabled":false}})", [](auto& c) { return int(c.editEnabled); }, 0},
        {R"({"revokeHours":0.5})", [](auto& c) { return c.revokeHours; }, 0},
        {R"({"revokeHours":-2})", [](auto& c) { return c.revokeHours; }, 24},
        {R"({"upload":{"imageMB":8,"videoMB":1e300,"fileMB":0}})",
         [](auto& c) { return c.imageMB; }, 8},
        {R"({"upload":{"imageMB":8,"videoMB":1e300,"fileMB":0}})",
         [](auto& c) { return c.videoMB; }, INT_MAX},
        {R"({"upload":{"imageMB":8,"videoMB":1e300,"fileMB":0}})", [](auto& c) { return c.fileMB; },
         200},
        {R"({"pinMax":50})", [](auto& c) { return c.pinMax; }, 50},
        {R"({"register":{"phone":true,"email":false}})",
         [](auto& c) { return int(c.registerPhone) * 10 + int(c.registerEmail); }, 10},
        {R"({"forBoth":{"delete":false}})",
         [](auto& c) { return int(c.forBothDelete) * 10 + int(c.forBothClear); }, 1},
        {R"({"channels":true,"burn":false})",
         [](auto& c) { return int(c.channels) * 10 + int(c.burn); }, 10},
    };
    // The JSON text is the only label a row has. The three upload rows share one text, so tell
    // them apart by the wanted value: 8, INT_MAX or 200.
    for (const Case& c : cases)
        EXPECT_EQ(c.field(PublicConfig::fromJson(Json::parse(c.json))), c.want) << c.json;
}

TEST(PublicConfig, RegisterMethodsAndUsernameInterval) {
    // Only phone is given, so the email method found below comes from the default. The object is
    // not const because its fields are changed directly further down.
    PublicConfig c = PublicConfig::fromJson(Json::parse(R"({"register":{"phone":true}})"));
    const auto methods = c.registerMethods();
    // This has to be an ASSERT, because the next lines index the list and a shorter one would be
    // read past its end.
    ASSERT_EQ(methods.size(), 3);
    // Each pair holds the label first and then the method id. The order is part of the contract:
    // email, phone, username. Labels are looked up by key here too, so the test does not depend on
    // the language in use.
    EXPECT_EQ(methods[0], qMakePair(i18n::t("myProfile.email"), QString("email")));
    EXPECT_EQ(methods[1], qMakePair(i18n::t("register.phone"), QString("phone")));
    EXPECT_EQ(methods[2], qMakePair(i18n::t("register.username"), QString("username")));
    // The list has to follow the current flags. With email off, phone and username remain, which
    // makes 2.
    c.registerEmail = false;
    EXPECT_EQ(c.registerMethods().size(), 2);
    struct Case {
        int days;
        QString want;
    };
    // Zero days gives no text at all, one day has its own wording, and larger numbers such as 7
    // use the wording with a count in it.
    for (const Case& k : std::vector<Case>{{0, ""},
                                           {1, i18n::t("myProfile.everyDay")},
                                           {7, i18n::t("myProfile.everyNDays", {{"n", 7}})}}) {
        c.usernameDays = k.days;
        EXPECT_EQ(c.usernameEvery(), k.want) << k.days;
    }
}

TEST(AppConfig, LoadsWithoutTokenAndKeepsFiveMinutesApart) {
    test::LocalBackend backend;
    // The spacing between loads is measured on this clock, so the test moves it by hand and needs
    // no real waiting.
    ScopedFakeClock fake;
    // Only nudge and fileMB are answered. The other values must come from the defaults, which
    // shows in the upload limits checked below.
    backend.server.replyJson("GET", "/biz/config", {{"nudge", true}, {"upload", {{"fileMB", 64}}}});
    AppConfig config;
    EXPECT_TRUE(config.c() == PublicConfig());  // defaults until the first load
    int told = 0;
    // Listening alone reports nothing: the count is exactly 1 after the load, and a report at
    // registration would have made it 2.
    auto listening = config.config().listen(nullptr, [&](const PublicConfig&) { ++told; });
    std::vector<int> limits;
    // The sink is set on the class and not on this object, and the lambda writes to a local
    // vector. It must therefore be taken away again before the test returns.
    AppConfig::setUploadLimitsSink([&](int file, int image, int video) {
        limits = {file, image, video};
    });

    test::await(config.load());
    EXPECT_TRUE(config.c().nudge);
    EXPECT_EQ(config.loadedAt(), fake.clock.nowMs());
    EXPECT_EQ(told, 1);
    // The sink gets file, image and video in that order: 64 from the answer, then 20 and 200 from
    // the defaults.
    EXPECT_EQ(limits, (std::vector<int>{64, 20, 200}));
    const backend::HttpRequest& r = backend.server.last();
    EXPECT_EQ(r.method, "GET");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_TRUE(r.hasHeader("X-Fenk-Platform"));  // a "/biz" request carries the client headers

    struct Step {
        qint64 advanceMs;
        bool force;
        qsizetype requests;  // total after the step
    };
    // The steps build on each other and on the load above, so their order matters. After 299,999
    // ms the count is still 1, and a forced load at that same moment makes it 2. Another 299,999
    // ms is 599,998 ms after the first load but still too soon after the forced one. One more
    // millisecond reaches 300,000, and the third request goes out.
    const std::vector<Step> steps = {
        {299'999, false, 1},  // skipped
        {0, true, 2},         // forced
        {299'999, false, 2},  // spacing counts from the forced load
        {1, false, 3},        // 300,000 ms: goes out
    };
    for (const Step& s : steps) {
        fake.clock.advance(s.advanceMs);
        // A skipped load must still complete, or this await would hang on the first and third
        // steps.
        test::await(config.load(s.force));
        EXPECT_EQ(backend.server.requestCount(), s.requests)
            << s.advanceMs << (s.force ? " forced" : "");
    }
    AppConfig::setUploadLimitsSink({});
}

TEST(AppConfig, FailedLoadsKeepWhatWasThere) {
    test::LocalBackend backend;
    ScopedFakeClock fake;
    backend.server.replyJson("GET", "/biz/config",
                             {{"channels", true}, {"upload", {{"imageMB", 9}}}});
    AppConfig config;
    std::vector<int> limits;
    AppConfig::setUploadLimitsSink([&](int file, int image, int video) {
        limits = {file, image, video};
    });
    test::await(config.load());
    // This is a copy, so it keeps the loaded values whatever the later loads do to the config.
    const PublicConfig loaded = config.c();
    const qint64 loadedAt = config.loadedAt();
    // The failing answers below say that channels is false. Unless the first load really set it to
    // true, the comparisons with them would prove nothing.
    ASSERT_TRUE(loaded.channels);
    // One row for each way to fail: a bad status with a readable body, a 304 without a body, a
    // list where an object belongs, JSON labelled as plain text, and broken JSON labelled as JSON.
    const std::vector<HttpReply> failures = {
        HttpReply::json({{"channels", false}}, 500),
        HttpReply::empty(304),
        HttpReply::json(Json::array({1}), 200),
        HttpReply::text("{\"channels\":false}", 200, "text/plain"),
        HttpReply::text("{broken", 200, "application/json"),
    };
    // Emptied so that any further call of the sink would show, since a call always puts three
    // numbers in.
    limits.clear();
    for (const HttpReply& r : failures) {
        backend.server.reply("GET", "/biz/config", r);
        // The load must be forced. The clock stands still here, so a plain load would be skipped
        // by the spacing and the test would pass without sending anything.
        test::await(config.load(true));
        EXPECT_TRUE(config.c() == loaded) << r.status;
        EXPECT_EQ(config.loadedAt(), loadedAt);
    }
    // A transport failure too.
    backend.server.onRaw("GET", "/biz/config", backend::raw::bytes("garbage"));
    test::await(config.load(true));
    EXPECT_TRUE(config.c() == loaded);
    EXPECT_TRUE(limits.empty());  // upload limits untouched
    // A never-loaded config retries at once after a failure.
    AppConfig fresh;
    test::await(fresh.load());
    // Counted after the first failed attempt. The clock has not moved since, so one more request
    // shows that a failure does not start the five-minute wait.
    const qsizetype before = backend.server.requestCount();
    test::await(fresh.load());
    EXPECT_EQ(backend.server.requestCount(), before + 1);
    AppConfig::setUploadLimitsSink({});
}

TEST(AppConfig, LoadsFromTheLocalBackEndsPublicService) {
    test::LocalBackend backend;
    backend::PublicService service;
    // The answer comes from the service's own route instead of a canned reply, so this ties the
    // reader to the shape that the service sends. Both values differ from the defaults they would
    // otherwise fall back to.
    service.config = {{"registerOpen", false}, {"edit", {{"minutes", 15}}}};
    service.install(backend.server.routes());
    AppConfig config;
    test::await(config.load());
    EXPECT_FALSE(config.c().registerOpen);
    EXPECT_EQ(config.c().editMinutes, 15);
}
