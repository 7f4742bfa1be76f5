/*
 * Drives the presence line with a fake fetch and a fake clock, so that polls can be counted
 * without a network or real waiting. The fixture's fetch notes the id it was asked for, then
 * throws or returns the preset answer. Tests change those fields between steps and read back the
 * list of ids and the widget's text. The app state and the fetch hook are set through static
 * access, so the fixture sets both before a test and clears both after it.
 */
#include <gtest/gtest.h>

#include "engine/app_lifecycle.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/await.h"
#include "ui/widgets/presence_text.h"

namespace fenk::ui {
namespace {

class PresenceTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
        // The hook captures the fixture, so TearDown has to clear it before the fixture is
        // destroyed. The id is noted before the throw, which makes a failed poll count as asked.
        PresenceText::setFetch([this](QString id) -> QCoro::Task<Presence> {
            asked.push_back(id);
            if (fail) throw std::runtime_error("offline");
            co_return answer;
        });
    }
    void TearDown() override {
        PresenceText::setFetch(nullptr);
        AppLifecycle::I().overrideState(std::nullopt);
    }
    ScopedFakeClock fake;
    std::vector<QString> asked;
    Presence answer{true, false, 0};
    bool fail = false;
};

TEST_F(PresenceTextTest, PollsEvery30sOnlyWhileVisibleAndInFront) {
    PresenceText line("u1");
    line.resize(300, 20);
    EXPECT_TRUE(asked.empty()) << "not visible yet";
    line.show();
    test::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(line.text(), i18n::t("util.presence.online"));

    fake.clock.advance(30'000);
    test::processEvents();
    EXPECT_EQ(asked.size(), 2u);

    AppLifecycle::I().overrideState(AppLifecycleState::Paused);
    fake.clock.advance(60'000);
    EXPECT_EQ(asked.size(), 2u) << "no polls while the app is not in front";
    AppLifecycle::I().overrideState(AppLifecycleState::Resumed);
    test::processEvents();
    EXPECT_EQ(asked.size(), 3u) << "a resume refreshes at once";

    fail = true;
    fake.clock.advance(30'000);
    test::processEvents();
    EXPECT_EQ(line.text(), i18n::t("util.presence.online"))
        << "a failed poll keeps the last presence";

    line.hide();
    // Three poll periods pass while hidden. The four requests are the first show, the poll after
    // 30 s, the resume and the failed poll.
    fake.clock.advance(90'000);
    EXPECT_EQ(asked.size(), 4u);
}

TEST_F(PresenceTextTest, ServiceAccountsAreNeverPolled) {
    PresenceText notice("fenknotice");
    PresenceText support("fenkservice");
    PresenceText empty("");
    for (auto* w : {&notice, &support, &empty}) w->show();
    fake.clock.advance(60'000);
    test::processEvents();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(notice.text().isEmpty());
    EXPECT_TRUE(empty.text().isEmpty());
    support.resize(300, 20);
    EXPECT_EQ(support.text(), i18n::t("components.presenceText.service"));
}

TEST_F(PresenceTextTest, AnotherUserForgetsThePresenceAndAsksAgain) {
    PresenceText line("u1");
    line.resize(300, 20);
    line.show();
    test::processEvents();
    answer = Presence{false, true, 0};
    line.setUserID("u2");
    test::processEvents();
    // The exact list also shows that no second request went out for u1 after the switch.
    EXPECT_EQ(asked, (std::vector<QString>{"u1", "u2"}));
    EXPECT_EQ(line.text(), i18n::t("util.presence.recent"));
}

}  // namespace
}  // namespace fenk::ui
