/*
 * Checks how failures become text a user can read, and how toasts, confirm and prompt behave above
 * a page. The ErrText tests hand exception pointers to errText and compare strings. The
 * FeedbackTest tests build a navigator with one page and read the results back from its overlay or
 * from the awaited answer. Toast tests run on a fake clock, so a lifetime can be checked to the
 * millisecond without waiting. Dialog tests keep the pending answer, act on the open dialog, and
 * await the answer afterwards.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QVBoxLayout>

#include "api/errors.h"
#include "api/http_client.h"
#include "desktop/openim/openim_error.h"
#include "engine/fake_clock.h"
#include "imsdk/im_error.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/kit/page.h"
#include "ui/widgets/common.h"

namespace fenk::common {
namespace {

using i18n::t;
using i18n::tServer;

// Takes the exception by value under its concrete type, so the pointer holds that very class and
// errText can tell the kinds apart. Through a base-class parameter the object would be sliced and
// the derived kind lost.
template <typename E>
std::exception_ptr err(E e) {
    return std::make_exception_ptr(std::move(e));
}

TEST(ErrText, ShowsTheRightTextForEachKindOfError) {
    struct Case {
        const char* what;
        std::exception_ptr error;
        QString expected;
    };
    // Rows that expect a translation compute it with tServer or t, so they hold in whichever
    // language is active. Plain literals stand for text that has no translation. The last row
    // holds an int, which no handler for std::exception would catch.
    const std::vector<Case> cases = {
        {"back-end message", err(api::BizException(400, "账号或密码错误")),
         tServer("账号或密码错误")},
        {"back-end message without a srv key", err(api::BizException(500, "odd failure")),
         "odd failure"},
        {"errMsg inside a text, cut at the comma",
         err(api::BizException(500, "{errCode: 1004, errMsg: 消息不存在, data: x}")),
         tServer("消息不存在")},
        {"errMsg= form up to the brace", err(std::runtime_error("failed {errMsg=  群组不存在 }")),
         tServer("群组不存在")},
        {"errMsg in JSON text",
         err(imsdk::ImError("1004", R"({"errCode":1004,"errMsg":"record not found"})")),
         "record not found"},
        {"account API message", err(api::ApiException(20001, "验证码错误")), tServer("验证码错误")},
        {"account API without message", err(api::ApiException(20001, "")),
         t("common.errorCode", {{"code", 20001}})},
        {"pin limit", err(api::PinLimitException(5)), t("chat.pin.tooMany", {{"n", 5}})},
        {"transport failure",
         err(api::NetworkError(api::NetworkError::Kind::Connection,
                               QNetworkReply::ConnectionRefusedError, "Connection refused")),
         t("common.networkError")},
        {"IM channel error loses its code label", err(imsdk::ImError("1004", "no such user")),
         "no such user"},
        {"IM core error", err(OpenIMError(10005, "token expired")), "token expired"},
        {"plain exception label removed", err(std::runtime_error("Exception: 没有权限")),
         tServer("没有权限")},
        {"plain text kept", err(std::runtime_error("  Disk full ")), "Disk full"},
        {"not an exception at all", std::make_exception_ptr(42), t("common.unknownError")},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the label tells
    // which one failed.
    for (const auto& c : cases) EXPECT_EQ(errText(c.error), c.expected) << c.what;
}

TEST(ErrText, TranslatesServerMessagesInTheCurrentLanguage) {
    // The language is shared state that outlasts this test, so the last line sets zh-CN for the
    // tests that follow. The checks between are EXPECTs, which let a failing run still reach that
    // line.
    test::await(i18n::setLang("en"));
    EXPECT_EQ(errText(err(api::BizException(400, "账号或密码错误"))),
              "Incorrect account or password.");
    EXPECT_EQ(errText(err(api::BizException(400, "no key for this"))), "no key for this");
    test::await(i18n::setLang("zh-CN"));
}

TEST(ErrText, AFailedRequestWithoutNetworkReadsAsTheNetworkError) {
    // Listening without a port number makes the system pick a free one. Closing the probe then
    // leaves a port that refuses connections, so the request fails locally and needs no outside
    // network.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();  // nobody listens there any more
    api::Request request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/biz/config").arg(port));
    std::exception_ptr failure;
    try {
        test::await(api::sharedClient().send(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // If the request had succeeded, failure would still be null; stopping here keeps a null
    // pointer out of errText.
    ASSERT_TRUE(failure);
    EXPECT_EQ(errText(failure), t("common.networkError"));
}

// Gives each test a shown navigator with one page and a button in its middle. underClicks counts
// the clicks that reach this button, which tells whether something above the page let a click
// through or held it back.
class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        nav = std::make_unique<ui::Navigator>();
        page = new ui::Page("Chats");
        auto* button = new QPushButton("Under the toast", page->body());
        button->setObjectName("under");
        QObject::connect(button, &QPushButton::clicked, button, [this] { ++underClicks; });
        page->bodyLayout()->addWidget(button, 0, Qt::AlignCenter);
        nav->push(page);
        test::showSized(nav.get(), 420, 640);
    }
    // Asks the overlay anew on each call, so a test sees toasts come and go after every clock
    // step.
    QList<QWidget*> toasts() const { return nav->overlay()->entries(ui::Overlay::Layer::Toast); }

    std::unique_ptr<ui::Navigator> nav;
    ui::Page* page = nullptr;
    int underClicks = 0;
};

TEST_F(FeedbackTest, ToastLifetimeGrowsWithTheTextUpToFiveSeconds) {
    // The pairs follow 2000 ms plus 40 ms per character, capped at 5000: 30 characters give 2000 +
    // 1200 = 3200, 75 reach the cap exactly, and 100 would give 6000 but stay at 5000.
    const std::vector<std::pair<int, int>> cases = {
        {0, 2000}, {1, 2040}, {30, 3200}, {75, 5000}, {100, 5000}};
    for (const auto& [chars, lifetime] : cases) {
        SCOPED_TRACE(chars);
        ScopedFakeClock fake;
        const QString text(chars, QChar(u'字'));
        EXPECT_EQ(toastLifetimeMs(text), lifetime);
        toast(page, text);
        ASSERT_EQ(toasts().size(), 1);
        // Stops one millisecond short, where the toast must still be there; the next single
        // millisecond must remove it. Together the two steps pin the exact moment.
        fake.clock.advance(lifetime - 1);
        EXPECT_EQ(toasts().size(), 1);
        fake.clock.advance(1);
        EXPECT_EQ(toasts().size(), 0);
    }
}

TEST_F(FeedbackTest, ANewerToastReplacesTheOlderAndSurvivesItsTimer) {
    ScopedFakeClock fake;
    toast(page, QString(100, 'a'));  // would stay 5 s
    fake.clock.advance(1000);
    // Six characters give 2000 + 6 × 40 = 2240 ms. Shown at 1000 on the fake clock, this toast
    // ends at 3240; the checks below fall at 3000 and 3240.
    toast(page, "second");  // 2.24 s from now
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts().first()->objectName(), "toast");
    fake.clock.advance(2000);  // past the first one's 2 s; second still has 240 ms
    EXPECT_EQ(toasts().size(), 1);
    fake.clock.advance(240);
    EXPECT_EQ(toasts().size(), 0);
}

TEST_F(FeedbackTest, ToastLetsClicksThroughAndNeedsAnOverlay) {
    ScopedFakeClock fake;
    toast(page, "Saved");
    auto* under = test::need(nav.get(), "under");
    // The click goes to the navigator at the button's mapped centre, not to the button itself, so
    // whatever lies above the page has its chance to take it.
    test::clickAt(nav.get(), under->mapTo(nav.get(), under->rect().center()));
    EXPECT_EQ(underClicks, 1);

    QWidget loose;  // no navigator above it: nothing is shown, nothing fails
    toast(&loose, "nowhere");
    // The clock has not moved, so "Saved" is still up; a count of 1 shows that the second call
    // added nothing.
    EXPECT_EQ(toasts().size(), 1);
}

// Fails after a suspension, so the exception travels through the task and not straight out of the
// call that started it. The delay runs on the fake clock and ends when the test advances it by 100
// ms.
QCoro::Task<> failingAction() {
    co_await Clock::I().delay(100);
    throw api::BizException(403, "没有权限");
}

TEST_F(FeedbackTest, AFailedActionOfAViewShowsItsErrorAsAToast) {
    ScopedFakeClock fake;
    ui::launch(page, failingAction());
    fake.clock.advance(100);
    test::processEvents();
    ASSERT_EQ(toasts().size(), 1);
    // The message is read from the toast's accessible name, so this also checks that assistive
    // tools are given the translated text.
    EXPECT_EQ(toasts().first()->accessibleName(), tServer("没有权限"));
}

TEST_F(FeedbackTest, ConfirmYieldsTrueOnlyForOk) {
    struct Case {
        const char* how;
        std::function<void(QWidget*)> act;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"ok", [](QWidget* n) { test::click(n, "confirmOk"); }, true},
        {"cancel", [](QWidget* n) { test::click(n, "confirmCancel"); }, false},
        {"outside tap",
         [](QWidget* n) {
             test::clickAt(n, {5, 5});
         },
         false},
        {"escape", [](QWidget* n) { test::pressKey(n, Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The answer is kept, not awaited: awaiting here would block before anything could press a
        // button. The dialog must already be open when confirm returns, as the next check demands.
        auto answer =
            confirm(page, "Delete chat?", {.body = "This cannot be undone.", .danger = true});
        ASSERT_TRUE(nav->overlay()->hasModal());
        EXPECT_EQ(test::need<QPushButton>(nav.get(), "confirmOk")->text(), t("common.confirm"));
        c.act(nav.get());
        EXPECT_EQ(test::await(std::move(answer)), c.expected);
        EXPECT_FALSE(nav->overlay()->hasModal());
        // The counter runs on over all cases, so a click leaking through in one of them also fails
        // those after it.
        EXPECT_EQ(underClicks, 0) << "the tap that dismissed must not reach the page";
    }
}

TEST_F(FeedbackTest, PromptReturnsTheTrimmedTextOrNothing) {
    struct Case {
        const char* how;
        QString typed;
        const char* button;
        std::optional<QString> expected;
    };
    // An empty text that was confirmed and a cancelled prompt are different answers: an empty
    // string against no value. In the last row the limit of 10 keeps the first ten of twelve
    // letters.
    const std::vector<Case> cases = {
        {"blanks around a word", "  hello  ", "promptOk", QString("hello")},
        {"empty confirmed", "", "promptOk", QString("")},
        {"cancelled", "ignored", "promptCancel", std::nullopt},
        {"longer than allowed", "abcdefghijkl", "promptOk", QString("abcdefghij")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto answer = prompt(page, "Rename", 10, {.hint = "Name"});
        auto* field = test::need<QLineEdit>(nav.get(), "promptField");
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->hasFocus()) << "the field takes the focus at once";
        test::type(nav.get(), "promptField", c.typed);
        test::click(nav.get(), c.button);
        EXPECT_EQ(test::await(std::move(answer)), c.expected);
    }
    // Return without typing confirms the initial text unchanged; Escape below gives no value, just
    // as the cancel button does.
    auto kept = prompt(page, "Rename", 20, {.initial = "Old name"});
    test::pressKey(nav.get(), Qt::Key_Return);
    EXPECT_EQ(test::await(std::move(kept)), std::optional<QString>("Old name"));
    auto dismissed = prompt(page, "Rename", 20);
    test::pressKey(nav.get(), Qt::Key_Escape);
    EXPECT_EQ(test::await(std::move(dismissed)), std::nullopt);
}

}  // namespace
}  // namespace fenk::common
