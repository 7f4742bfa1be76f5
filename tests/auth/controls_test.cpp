// The shared sign-in controls on their own: the code button's countdown and
// failures, the phone field's area codes, and QR codes drawn and read back.
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "api/errors.h"
#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/auth_header.h"
#include "ui/auth/auth_fields.h"
#include "ui/auth/qr_code.h"
#include "ui/kit/completer.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme_controller.h"

namespace fenk::test {
namespace {

using ui::auth::CodeField;
using ui::auth::PhoneField;

// Hosts one control at a time on a page inside a navigator, clicks it, and reads the result from
// the button's state and the navigator's toast layer. Countdowns run on the fake clock, so a
// minute passes without waiting. Two further tests need no widgets on screen: one compares the
// logo tile with the same shape drawn by QPainter, the other draws QR codes and reads them back.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        await(i18n::setLang("en"));
        ui::themes().install();
        nav = std::make_unique<ui::Navigator>();
        page = new QWidget;
        auto* col = new QVBoxLayout(page);
        holder = col;
        nav->push(page);
        showSized(nav.get(), 420, 300);
    }
    void TearDown() override {
        nav.reset();
        flushDeletes();
    }
    CodeField* field(ui::auth::SendCode send, bool autoStart = false) {
        auto* f = new CodeField("code", std::move(send), autoStart);
        holder->addWidget(f);
        // A widget added to the layout of a visible page is shown by a queued call, so without
        // this the button would still be hidden when a test clicks it.
        processEvents();
        return f;
    }
    QString toast() const {
        const auto shown = nav->overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }

    // Declared before nav, so it is destroyed after it and outlasts widgets whose timers use the
    // fake clock.
    ScopedFakeClock fake;
    std::unique_ptr<ui::Navigator> nav;
    QWidget* page;
    QVBoxLayout* holder;
};

TEST_F(Controls, SendOutcomesOfTheCodeButton) {
    // One way a send can end: it returns the place the code went to, possibly empty, or it throws.
    // A success starts the 60 second countdown; a failure leaves it at 0 so the user can try again
    // at once.
    struct Case {
        const char* name;
        std::function<QCoro::Task<QString>()> send;
        QString toast;
        int secondsAfter;
    };
    const std::vector<Case> cases = {
        {"sent to a place", []() -> QCoro::Task<QString> { co_return "a***@x.io"; },
         i18n::t("components.codeButton.sentTo", {{"to", "a***@x.io"}}), 60},
        {"sent, place unknown", []() -> QCoro::Task<QString> { co_return ""; },
         i18n::t("components.codeButton.sentGeneric"), 60},
        {"page refusal",
         []() -> QCoro::Task<QString> {
             // The co_return below is never reached, but it makes the lambda a coroutine, so the
             // exception travels inside the task and is not thrown at the call itself.
             throw ui::auth::StateError("register.needPhone");
             co_return "";
         },
         i18n::t("register.needPhone"), 0},
        {"server refusal",
         []() -> QCoro::Task<QString> {
             throw api::ApiException(20004, "too often");
             co_return "";
         },
         "too often", 0},
        {"anything else",
         []() -> QCoro::Task<QString> {
             // The text "boom" must not reach the user: an unknown error gets the general message,
             // while the two refusals above show their own.
             throw std::runtime_error("boom");
             co_return "";
         },
         i18n::t("components.codeButton.failed"), 0},
    };
    for (const Case& c : cases) {
        CodeField* f = field(c.send);
        EXPECT_EQ(f->button()->text(), i18n::t("components.codeButton.get"));
        ASSERT_TRUE(click(page, "codeButton")) << c.name;
        // Can be checked right after the click because these senders finish without ever
        // suspending.
        EXPECT_EQ(toast(), c.toast) << c.name;
        EXPECT_EQ(f->button()->secondsLeft(), c.secondsAfter) << c.name;
        EXPECT_EQ(f->button()->isEnabled(), c.secondsAfter == 0) << c.name;
        EXPECT_FALSE(f->button()->sending());
        // Removed before the next case, so that the page holds just one "codeButton" for click to
        // find.
        delete f;
    }
}

TEST_F(Controls, CountdownRunsSixtyTicksAndAutoStartBeginsAtOnce) {
    CodeField* f = field([]() -> QCoro::Task<QString> { co_return ""; }, true);
    EXPECT_EQ(f->button()->secondsLeft(), 60) << "before any tap";
    EXPECT_FALSE(f->button()->isEnabled());
    // The first second takes 60 to 59 and the last takes 1 to 0, sixty steps in all. ASSERT stops
    // at the first wrong one.
    for (int i = 59; i >= 0; --i) {
        fake.clock.advance(1000);
        ASSERT_EQ(f->button()->secondsLeft(), i);
    }
    EXPECT_EQ(f->button()->text(), i18n::t("components.codeButton.get"));
    EXPECT_TRUE(f->button()->isEnabled());
    // A timer still running would have taken the count below 0 in these five seconds.
    fake.clock.advance(5000);
    EXPECT_EQ(f->button()->secondsLeft(), 0) << "the timer stopped at 0";
}

TEST_F(Controls, ARequestThatEndsAfterItsButtonIsGoneShowsNothing) {
    ui::Completer<QString> reply;
    CodeField* f = field([reply]() -> QCoro::Task<QString> {
        // Captures live in the lambda object, which may go when the field is deleted below, while
        // locals live in the coroutine's own frame. After the wait, nothing captured is touched.
        QCoro::Task<QString> waiting = reply.future();
        co_return co_await std::move(waiting);
    });
    ASSERT_TRUE(click(page, "codeButton"));
    EXPECT_TRUE(f->button()->sending());
    EXPECT_EQ(f->button()->text(), i18n::t("components.codeButton.sending"));
    EXPECT_TRUE(click(page, "codeButton") == false) << "one request at a time";
    // The field goes while its request is still waiting; completing the reply then resumes code
    // whose button no longer exists, which must end quietly.
    delete f;
    reply.complete("late@x.io");
    processEvents();
    EXPECT_TRUE(toast().isEmpty());
}

TEST_F(Controls, PhoneFieldAreaCodes) {
    QString chosen;
    auto* phone = new PhoneField("+86", [&](QString code) { chosen = code; });
    holder->addWidget(phone);
    processEvents();
    EXPECT_EQ(phone->area()->count(), 23);
    EXPECT_EQ(phone->area()->code(), "+86");
    EXPECT_EQ(phone->area()->itemText(0),
              "+86 " + i18n::t("components.phoneInput.a86"));
    const int hk = phone->area()->findData("+852");
    ASSERT_EQ(hk, 1);
    phone->area()->setCurrentIndex(hk);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it by
    // hand. The index is set first, as it would be after a real choice.
    emit phone->area()->activated(hk);
    EXPECT_EQ(chosen, "+852");
    EXPECT_EQ(phone->area()->code(), "+852");
    EXPECT_EQ(phone->area()->currentData().toString(), "+852");
}

// The logo's tile, worked out per pixel, looks as the painter's gradient fill
// of the same rounded square does: the same shade inside, the same edge.
TEST(AppLogoTile, MatchesThePaintersGradientFill) {
    // The cases cover whole and fractional scales and translucent colours. 57 at 1.5 gives 85.5
    // device pixels, so the edge falls between pixels.
    struct Case {
        int size;
        qreal dpr;
        QColor from, to;
    } cases[] = {
        {96, 1.0, QColor(0xFF6F9E), QColor(0xC02A5B)},
        {96, 2.0, QColor(0x3D7BFF), QColor(0x0A2A70)},
        {57, 1.5, QColor(255, 255, 255, 200), QColor(0, 0, 0, 40)},
    };
    for (const Case& c : cases) {
        const QImage tile = ui::auth::appLogoTile(c.size, c.dpr, c.from, c.to);
        // Takes its size from the tile, so both pictures round a fractional size the same way and
        // can be compared pixel by pixel.
        QImage painted(tile.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // Lets the painter work in logical units: at ratio 2, the box of 96 covers 192 pixels.
        painted.setDevicePixelRatio(c.dpr);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(0, 0, c.size, c.size);
            QLinearGradient fill(box.topLeft(), box.bottomRight());
            fill.setColorAt(0, c.from);
            fill.setColorAt(1, c.to);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            // The corner radius grows with the size: 28 for 96, 16.625 for 57.
            p.drawRoundedRect(box, c.size * 28.0 / 96, c.size * 28.0 / 96);
        }
        ASSERT_EQ(tile.devicePixelRatio(), c.dpr);
        int worstInside = 0, worstEdge = 0;
        qint64 tileArea = 0, paintedArea = 0;
        for (int y = 0; y < tile.height(); ++y) {
            for (int x = 0; x < tile.width(); ++x) {
                const QRgb a = tile.pixel(x, y), b = painted.pixel(x, y);
                const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                // A pixel counts as inside when both pictures have exactly the start colour's
                // alpha there, 255 for the opaque cases. Others go to the edge figure, where two
                // ways of smoothing may differ more.
                const bool inside = qAlpha(b) == qAlpha(c.from.rgba()) && qAlpha(a) == qAlpha(b);
                (inside ? worstInside : worstEdge) = std::max(inside ? worstInside : worstEdge, diff);
                tileArea += qAlpha(a);
                paintedArea += qAlpha(b);
            }
        }
        EXPECT_LE(worstInside, 3) << c.size << "@" << c.dpr;
        EXPECT_LE(worstEdge, 64) << c.size << "@" << c.dpr;
        // Summed alpha measures the covered area, so small edge differences cancel out but a wrong
        // radius or size does not. For the opaque 96 tile at ratio 1, about 8,543 pixels are
        // covered, so the totals may differ by about 43 full pixels.
        EXPECT_NEAR(double(tileArea), double(paintedArea), 0.005 * double(paintedArea)) << c.size << "@" << c.dpr;
    }
}

TEST(QrCode, DrawnCodesReadBack) {
    // The texts cover a link, characters outside ASCII and a long string that needs a much denser
    // code.
    for (const QString& text :
         {QString("https://zolva.app/ql/") + QString(48, 'a'), QString("hello 你好"),
          QString(600, 'x')}) {
        const QImage code = ui::auth::qrImage(text);
        ASSERT_FALSE(code.isNull());
        EXPECT_EQ(ui::auth::readQr(code), text);
        // Scaled down and placed on a larger picture, as a screenshot would have it.
        QImage photo(code.width() * 2, code.height() * 2, QImage::Format_RGB32);
        photo.fill(QColor(200, 210, 220));
        QPainter p(&photo);
        // At three quarters of its size and this offset, the code fits on the doubled picture as
        // long as it is at least 48 pixels high.
        p.drawImage(QRect(40, 60, code.width() * 3 / 4, code.height() * 3 / 4), code);
        p.end();
        EXPECT_EQ(ui::auth::readQr(photo), text);
    }
    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A picture without a code gives no value rather than an empty string, and a null image gives
    // the same answer.
    EXPECT_EQ(ui::auth::readQr(blank), std::nullopt);
    EXPECT_EQ(ui::auth::readQr(QImage()), std::nullopt);
}

}  // namespace
}  // namespace fenk::test
