// Pictures of the kit in both appearances, for a look by eye: a page with a
// dialog and a toast over it, and a bottom sheet with a menu.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/fake_clock.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/menu.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/kit/switch.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui {
namespace {

// A chat-list-like row painted from the tokens, as screens will do.
class DemoRow : public QWidget {
public:
    DemoRow(QString name, QString last, QString time, int unread, bool muted)
        : name_(std::move(name)),
          last_(std::move(last)),
          time_(std::move(time)),
          unread_(unread),
          muted_(muted) {
        // The vertical positions in paintEvent rely on this height: the 48-pixel avatar sits at
        // 12, leaving 12 below it.
        setFixedHeight(72);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The tokens are read at each paint and not stored, so a row painted during a theme change
        // uses the colours of that moment.
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF avatar(metrics::kListPaddingH, 12, 48, 48);
        // The hash picks only the hue, so a name keeps its colour from one paint to the next.
        // Saturation and lightness are fixed, which gives the avatars a similar tone.
        const QColor hue = QColor::fromHsl(qHash(name_) % 360, 120, 150);
        p.setPen(Qt::NoPen);
        p.setBrush(hue);
        p.drawEllipse(avatar);
        // The hue depends on the name, so the letter's colour is worked out from it instead of
        // being taken from a token.
        p.setPen(onColor(hue));
        p.setFont(uiFont(18, 600));
        p.drawText(avatar, Qt::AlignCenter, name_.left(1));

        // Name, last message and divider share this left edge, while the time and the badge end at
        // the right edge computed below.
        const int x = int(avatar.right()) + metrics::kListTitleGap;
        const int right = width() - metrics::kListPaddingH;
        p.setFont(uiFont(13));
        p.setPen(tg.textMuted);
        // The time is measured with its own font already set, and before the name is drawn,
        // because the name gets only the room that is left.
        const int timeW = p.fontMetrics().horizontalAdvance(time_);
        p.drawText(QRect(right - timeW, 16, timeW, 18), Qt::AlignRight, time_);
        p.setFont(uiFont(16, 500));
        p.setPen(tg.textMain);
        // The box and the elision use the same width, with 8 pixels kept free before the time. The
        // metrics come from the painter, so the name's font must be set first.
        p.drawText(QRect(x, 13, right - timeW - x - 8, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(name_, Qt::ElideRight, right - timeW - x - 8));
        // Stays 0 without unread messages, which gives the last message the whole width.
        int badgeW = 0;
        if (unread_ > 0) {
            const QString n = QString::number(unread_);
            p.setFont(uiFont(11, 700));
            // The floor equals the badge height, so a short number sits in a circle: text 6 wide
            // plus 12 makes 18, raised to 20. Text 14 wide makes 26, and the badge becomes a pill.
            badgeW = std::max(20, p.fontMetrics().horizontalAdvance(n) + 12);
            const QRectF badge(right - badgeW, 42, badgeW, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(muted_ ? tg.badgeMuted : tg.badge);
            p.drawRoundedRect(badge, 10, 10);
            p.setPen(muted_ ? tg.onBadgeMuted : tg.onBadge);
            p.drawText(badge, Qt::AlignCenter, n);
        }
        // The badge may have changed both font and pen, so they are set again before the last
        // message is measured and drawn.
        p.setFont(uiFont(14));
        p.setPen(tg.textMuted);
        // With a badge, 10 more pixels are kept free so that the text does not touch it.
        const int lastW = right - x - (badgeW ? badgeW + 10 : 0);
        p.drawText(QRect(x, 40, lastW, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(last_, Qt::ElideRight, lastW));
        p.setPen(QPen(tg.line, 1));
        // A line one pixel wide is centred on its coordinate. At 71.5 it fills the last pixel row
        // exactly, where a whole number would smear it over two rows under antialiasing.
        p.drawLine(QPointF(x, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    QString name_, last_, time_;
    int unread_;
    bool muted_;
};

// Builds the page without a parent and hands it to the caller, which pushes it on the navigator.
// The sample rows mix scripts, an emoji, a muted and an unmuted badge, and rows with no badge, so
// one picture shows these paths of the row painting.
Page* demoPage() {
    auto* page = new Page("Chats");
    page->setObjectName("chats");
    page->addBarAction(new IconButton(IconButton::Glyph::Plus));
    page->addBarAction(new IconButton(IconButton::Glyph::More));
    auto* search = new QLineEdit;
    search->setPlaceholderText("Search");
    auto* searchBox = new QWidget;
    auto* sl = new QVBoxLayout(searchBox);
    sl->setContentsMargins(metrics::kListPaddingH, 6, metrics::kListPaddingH, 6);
    sl->addWidget(search);
    page->bodyLayout()->addWidget(searchBox);
    const struct {
        const char *name, *last, *time;
        int unread;
        bool muted;
    } rows[] = {
        {"Mira Okafor", "See you at the station at 9 — bring the tickets!", "09:41", 3, false},
        {"设计小组", "林晓：新版图标已经上传到共享文件夹了", "09:12", 12, true},
        {"Jonas Weber", "Photo", "Yesterday", 0, false},
        {"Aiko Tanaka", "ありがとう！明日また連絡します 😊", "Yesterday", 1, false},
        {"Family", "Mum: Dinner on Sunday?", "Mon", 0, false},
        {"Ravi Menon", "Voice message 0:14", "Sun", 0, false},
        {"Book club", "Next: The Left Hand of Darkness", "Sat", 0, false},
    };
    for (const auto& r : rows)
        page->bodyLayout()->addWidget(new DemoRow(r.name, r.last, r.time, r.unread, r.muted));
    // The stretch takes up the spare height, so the rows stay together at the top.
    page->bodyLayout()->addStretch(1);
    return page;
}

QString shot(const QString& name) {
    return test::shotsDir() + "/" + name + ".png";
}

class Shots : public ::testing::TestWithParam<Brightness> {
protected:
    // Language and theme are in place before the page is built. Moving the fake clock by the full
    // animation time finishes the colour blend, so the pictures show final colours and not a mix.
    void SetUp() override {
        test::await(i18n::setLang("en"));
        themes().install();
        themes().setMode(GetParam() == Brightness::Dark ? ThemeMode::Dark : ThemeMode::Light);
        fake.clock.advance(ThemeController::kAnimationMs);
        nav = std::make_unique<Navigator>();
        nav->push(demoPage());
        test::showSized(nav.get(), 420, 680);
    }
    // The navigator goes first and pending deletes are flushed, so its widgets are gone before the
    // theme and language change back. Both settings outlive the fixture, so they are reset for the
    // tests that follow.
    void TearDown() override {
        nav.reset();
        test::flushDeletes();
        themes().setMode(ThemeMode::Light);
        fake.clock.advance(ThemeController::kAnimationMs);
        test::await(i18n::setLang("zh-CN"));
    }
    // Keeps the pictures of the two appearances in separate files; without it the second run would
    // overwrite the first.
    QString suffix() const { return GetParam() == Brightness::Dark ? "dark" : "light"; }

    // Declared before the navigator, so it is destroyed after it and widgets do not outlive the
    // fake clock.
    ScopedFakeClock fake;
    std::unique_ptr<Navigator> nav;
};

TEST_P(Shots, PageWithDialogAndToast) {
    auto* page = nav->top();
    // The dialog's answer is kept and not awaited yet. Awaiting it here would block, because the
    // click that gives the answer comes only after the picture is taken.
    auto answer =
        common::confirm(page, "Delete this chat?",
                        {.body = "Messages in this chat will be removed from this device.",
                         .ok = "Delete",
                         .danger = true});
    common::toast(page, "Chat pinned to the top");
    fake.clock.advance(200);  // past the toast's fade-in
    EXPECT_TRUE(test::grabPng(nav.get(), shot("dialog_toast_" + suffix())));
    test::click(nav.get(), "confirmCancel");
    // Cancelling has to complete the waiting task with false; a dialog that closed without
    // answering would leave this await hanging.
    EXPECT_FALSE(test::await(std::move(answer)));
}

TEST_P(Shots, PromptSheetAndMenu) {
    auto* page = nav->top();
    auto name =
        common::prompt(page, "Rename group", 30, {.hint = "Group name", .initial = "Book club"});
    EXPECT_TRUE(test::grabPng(nav.get(), shot("prompt_" + suffix())));
    test::click(nav.get(), "promptCancel");
    // A cancelled prompt gives no value, which is different from an empty string and from the
    // initial text.
    EXPECT_EQ(test::await(std::move(name)), std::nullopt);

    // The sheet's content is built by hand to show headline and soft labels, a wrapped hint,
    // switches in both states and two button variants in one picture.
    auto* sheetBody = new QWidget;
    auto* col = new QVBoxLayout(sheetBody);
    col->setContentsMargins(24, 8, 24, 8);
    col->setSpacing(12);
    auto* title = new QLabel("Share contact");
    title->setProperty("role", "headline");
    auto* hint = new QLabel("Send Mira's card to a chat or copy the link.");
    hint->setProperty("role", "soft");
    hint->setWordWrap(true);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 4);
    // The stretch factor of 1 lets the label take the spare width and pushes the switch to the
    // right edge.
    rowLayout->addWidget(new QLabel("Include phone number"), 1);
    auto* phone = new Switch;
    phone->setChecked(true);
    rowLayout->addWidget(phone);
    auto* row2 = new QWidget;
    auto* row2Layout = new QHBoxLayout(row2);
    row2Layout->setContentsMargins(0, 4, 0, 4);
    row2Layout->addWidget(new QLabel("Include email"), 1);
    row2Layout->addWidget(new Switch);
    // The list needs a single element type, so the two labels are cast to match the plain widgets.
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(hint), row, row2})
        col->addWidget(w);
    auto* send = new QPushButton("Send to chat");
    auto* copy = new QPushButton("Copy link");
    copy->setProperty("variant", "tonal");
    col->addWidget(send);
    col->addWidget(copy);
    auto sheet = showSheet<QString>(page, sheetBody);
    EXPECT_TRUE(test::grabPng(nav.get(), shot("sheet_" + suffix())));
    // The button has no click handler here, so the test closes the sheet itself. A widget inside
    // the sheet is passed in, and the value has the type that showSheet was given; it becomes the
    // result awaited below.
    closeModal(send, QString("send"));
    EXPECT_EQ(test::await(std::move(sheet)), std::optional<QString>("send"));

    auto chosen = showMenu(page, {220, 60},
                           {{"pin", "Pin to top"},
                            {"mute", "Mute"},
                            {"read", "Mark as read"},
                            {"delete", "Delete chat", {}, true}});
    EXPECT_TRUE(test::grabPng(nav.get(), shot("menu_" + suffix())));
    // The entry is found by an object name made of "menu_" and its id, and the menu's result is
    // the id alone, not the label.
    test::click(nav.get(), "menu_mute");
    EXPECT_EQ(test::await(std::move(chosen)), std::optional<QString>("mute"));
}

// Runs each test once per appearance. The names returned here become part of the test names, where
// GoogleTest does not accept spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(BothAppearances, Shots,
                         ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) {
                             return info.param == Brightness::Dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace fenk::ui
