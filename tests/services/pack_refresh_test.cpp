// The language-pack refresh against the local back end, through the real API client.
#include "api/language_packs.h"
#include "api/origin.h"
#include "backend/test_server.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace fenk::i18n {
namespace {

class PackRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        api::Origin::set(server_.origin());
        // The API client's fetcher, noting when each refresh has its answer.
        setPackFetcher([this](QString lang) -> QCoro::Task<std::optional<QByteArray>> {
            auto body = co_await api::fetchLanguagePack(lang);
            // Counted once the client has finished, with or without a body, but before the body
            // goes back to the refresh. A higher count therefore does not yet mean that the
            // refresh has acted on it.
            ++answered_;
            co_return body;
        });
    }
    void TearDown() override {
        // The fetcher captures this, so it must be replaced before the fixture is destroyed. The
        // language is reset last, which keeps that final initI18n() from calling the fixture's
        // lambda.
        setPackFetcher({});
        api::Origin::reset();
        prefs_->setString("lang", "zh-CN");
        test::await(initI18n());
    }
    void useLang(const QString& lang) {
        prefs_->setString("lang", lang);
        test::await(initI18n());
    }
    ScopedFakePreferences prefs_;
    backend::TestServer server_;
    int answered_ = 0;
};

TEST_F(PackRefresh, FreshPackIsCachedAndUsed) {
    server_.replyJson("GET", "/i18n/ja.json", Json{{"lang.title", "言語"}});
    useLang("ja");
    ASSERT_TRUE(test::waitUntil([] { return t("lang.title") == "言語"; }));
    EXPECT_EQ(server_.last().header("Cache-Control"), "no-cache");
    // Compared as parsed JSON, so spacing in the cached text does not matter.
    EXPECT_EQ(Json::parse(sstr(prefs_->getString("i18n.ja"))), (Json{{"lang.title", "言語"}}));
}

TEST_F(PackRefresh, FailedOrBrokenRepliesChangeNothing) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    const std::vector<Case> cases = {
        {"server error", 500, R"({"lang.title":"x"})"},
        {"not JSON", 200, "<html>"},
        {"not an object", 200, R"(["x"])"},
        {"empty", 200, ""},
    };
    const Case* current = &cases[0];
    // The handler reads current when a request arrives, so one route serves all the cases; current
    // must be moved on before useLang().
    server_.on("GET", "/i18n/ko.json", [&](const backend::HttpRequest&) {
        return backend::HttpReply::text(current->body, current->status);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        prefs_->setString("i18n.ko", R"({"lang.title":"언어"})");
        // Taken before useLang(), since the answer may already arrive while that call is awaited.
        const int before = answered_;
        useLang("ko");
        ASSERT_TRUE(test::waitUntil([&] { return answered_ > before; }));
        // Lets the refresh handle the body after the count has gone up; otherwise the checks could
        // run before a bad reply had any effect.
        test::processEvents();
        EXPECT_EQ(t("lang.title"), "언어");
        EXPECT_EQ(prefs_->getString("i18n.ko"), R"({"lang.title":"언어"})");
    }
}

}  // namespace
}  // namespace fenk::i18n
