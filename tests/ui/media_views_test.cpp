/*
 * Checks the small shared widgets: avatars, the scrolling strip, the comment bar, pasting, and a
 * page of simple views. Plain rules, such as the initial of a name or the target of a wheel turn,
 * are called directly with tables of cases. The widgets themselves are built, mostly shown, and
 * driven by real keys, wheel events and the clipboard. The strip moves by the fake clock, so that
 * clock must exist before the strip is built and be advanced before an offset is read. Several
 * cases also save a picture for a look by eye.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "engine/fake_clock.h"
#include "support/ui_helpers.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/cached_url_image.h"
#include "ui/widgets/comment_input_bar.h"
#include "ui/widgets/h_scroll_strip.h"
#include "ui/widgets/media_paste.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui {
namespace {

// The environment variable, when set, sends these pictures to another folder than the usual one.
QString mediaShot(const QString& name) {
    const QString dir = qEnvironmentVariable("FENK_MEDIA_SHOTS", test::shotsDir());
    return dir + "/" + name + ".png";
}

TEST(AvatarView, InitialAndPalette) {
    struct Case {
        QString name, initial;
    };
    // Outer spaces are ignored, and a name with nothing else gives "?". The emoji takes two code
    // units in a QString, so taking just the first unit would cut it in half.
    const std::vector<Case> cases = {{"alice", "A"},   {"", "?"},     {"   ", "?"},
                                     {"😀 smile", "😀"}, {" bob", "B"}, {"张三", "张"}};
    for (const Case& c : cases) EXPECT_EQ(avatarInitial(c.name), c.initial) << c.name.toStdString();

    // Same code-unit sum, same colours; the palette index is the sum modulo 7.
    EXPECT_EQ(avatarColors("ab", Brightness::Light).background,
              avatarColors("ba", Brightness::Light).background);
    // An empty name has the sum 0 and so the first colour. The one-character names below have the
    // sums 1 and 6, the second and the last place. "ab" gives 97 + 98 = 195, which is also 6
    // modulo 7.
    EXPECT_EQ(avatarColors("", Brightness::Light).background, QColor(0xFFFBDCD9u));
    EXPECT_EQ(avatarColors("\x01", Brightness::Dark).initial, QColor(0xFFF8D7BEu));
    EXPECT_EQ(avatarColors("\x06", Brightness::Light).initial, QColor(0xFF582D42u));

    Avatar foreign("u1", "alice", QString("https://evil.example/a.png"), 48);
    test::processEvents();
    EXPECT_FALSE(foreign.showsPicture()) << "a face on a foreign host shows the initial";
}

TEST(MediaViews, StripArrowsPagingAndWheel) {
    ScopedFakeClock fake;
    QList<QWidget*> items;
    // Thirty items of 90 with gaps of 8 are 2932 wide before the margins, far more than the 1000
    // of the window, so there is room for a full page.
    for (int i = 0; i < 30; ++i) {
        auto* l = new QLabel(QString("Item %1").arg(i));
        l->setFixedWidth(90);
        items << l;
    }
    HScrollStrip strip(items, 8, {8, 4, 8, 4});
    test::showSized(&strip, 1000, 40);
    EXPECT_FALSE(strip.canBack());
    EXPECT_TRUE(strip.canForward());
    EXPECT_FALSE(test::find(&strip, "hscroll-back")->isVisible());

    strip.page(1);
    // Paging is animated, so the offset is read only after the clock has moved on. One page is
    // 800, which is 80 % of the width, so some items stay in view.
    fake.clock.advance(300);
    EXPECT_EQ(strip.offset(), std::min(800, strip.maxOffset()));
    EXPECT_TRUE(strip.canBack());
    test::grabPng(&strip, mediaShot("hscroll_strip_middle"));

    struct Wheel {
        double dx, dy, max, offset;
        std::optional<double> expected;
    };
    // Here a positive turn means forward. No value means that the strip does not move: it is at
    // the start, less than a pixel from the end, has under a pixel to scroll, or the wheel also
    // turns sideways. In the last case 100 + 500 is cut to the end at 300.
    const std::vector<Wheel> wheels = {{0, 120, 2000, 0, 120},
                                       {0, -120, 2000, 0, std::nullopt},
                                       {0, 120, 2000, 1999.6, std::nullopt},
                                       {120, 120, 2000, 0, std::nullopt},
                                       {0, 120, 0.4, 0, std::nullopt},
                                       {0, 500, 300, 100, 300}};
    for (const Wheel& w : wheels)
        EXPECT_EQ(h_scroll_strip::wheelToOffset(w.dx, w.dy, w.max, w.offset), w.expected)
            << w.dy << " at " << w.offset;

    // A real wheel turn downward (Qt: negative) moves the strip forward by 120.
    strip.jumpTo(0);
    // A scroll area gets its wheel events through its viewport, so the event is sent there.
    QWidget* viewport = test::need<QScrollArea>(&strip, "hScrollArea")->viewport();
    QWheelEvent turn(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &turn);
    // The clock is not advanced here, so a wheel turn has to take effect at once, unlike paging.
    EXPECT_EQ(strip.offset(), 120);

    QList<QWidget*> few = {new QLabel("one"), new QLabel("two")};
    HScrollStrip fits(few, 8);
    test::showSized(&fits, 400, 40);
    EXPECT_FALSE(fits.canBack());
    EXPECT_FALSE(fits.canForward());
}

TEST(MediaViews, CommentBarKeys) {
    int sent = 0, cancelled = 0;
    CommentInputBar::Options options;
    options.hint = "Say something";
    options.onSend = [&] { ++sent; };
    options.userId = "u1";
    options.userName = "alice";
    CommentInputBar bar(options);
    test::showSized(&bar, 420, 60);
    QPlainTextEdit* field = bar.field();
    field->setFocus();

    // Text of spaces alone counts as empty: Enter neither sends it nor adds a line.
    QTest::keyClicks(field, "   ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(bar.text(), "   ") << "Enter inserts nothing";
    field->clear();
    QTest::keyClicks(field, "hi");
    // With Shift the key adds a line break instead of sending. The next key is the one on the
    // number pad, which must send as well.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar.text(), "hi\n");
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(sent, 1);
    test::grabPng(&bar, mediaShot("comment_input_bar"));
    bar.setSending(true);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sent, 1) << "not while sending";

    // The second bar is built from the changed options. It is never shown, so the key goes
    // straight to its field.
    options.onCancel = [&] { ++cancelled; };
    CommentInputBar withCancel(options);
    QTest::keyClick(withCancel.field(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
}

TEST(MediaViews, PasteFallsBackToText) {
    auto* edit = new QPlainTextEdit;
    bool handle = false;
    int asked = 0;
    // The handler's answer tells whether it has dealt with the paste. False leaves the clipboard's
    // text to the field.
    MediaPaste paste(
        [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return handle;
        },
        edit);
    test::showSized(&paste, 300, 100);
    edit->setFocus();
    QApplication::clipboard()->setText("pasted");
    test::await(paste.paste());
    EXPECT_EQ(edit->toPlainText(), "pasted");
    // Now the handler takes the paste, so the text must not become "pastedpasted". It is asked on
    // both occasions.
    handle = true;
    test::await(paste.paste());
    EXPECT_EQ(edit->toPlainText(), "pasted");
    EXPECT_EQ(asked, 2);
}

TEST(MediaViews, SmallViewsGrab) {
    QWidget page;
    auto* col = new QVBoxLayout(&page);
    auto* row = new QHBoxLayout;
    row->addWidget(new Avatar("u1", "alice", std::nullopt, 48));
    row->addWidget(new Avatar("g7", "张三", std::nullopt, 48));
    row->addWidget(new Avatar("x", "", std::nullopt, 32));
    row->addWidget(new Avatar("y", "😀", std::nullopt, 64));
    auto* refused = new CachedUrlImage("https://evil.example/p.png");
    refused->setFixedSize(64, 48);
    row->addWidget(refused);
    row->addStretch();
    col->addLayout(row);
    col->addWidget(new SectionHeader("Privacy"));
    auto* bar = new QWidget;
    bar->setStyleSheet("background: #2b5278;");
    auto* barRow = new QHBoxLayout(bar);
    auto* done = new BarButton("Done", [] {});
    // A button without an action is disabled, which is checked below.
    auto* off = new BarButton("Save", nullptr);
    barRow->addWidget(done);
    barRow->addWidget(off);
    col->addWidget(bar);
    auto* tabBar = new QTabBar;
    tabBar->addTab("Posts");
    tabBar->addTab("Likes");
    tabBar->addTab("Saved");
    col->addWidget(new BarTabs(tabBar));
    col->addWidget(new UidText(10001, false));
    auto* pretty = new UidText(88888, true);
    col->addWidget(pretty);
    test::showSized(&page, 420, 360);
    EXPECT_FALSE(refused->loaded()) << "a foreign link is never fetched";
    EXPECT_FALSE(off->isEnabled());
    EXPECT_TRUE(done->isEnabled());
    // The search over the whole page finds the badge inside the second id, so the first id, which
    // comes earlier, has none.
    EXPECT_EQ(test::find(col->parentWidget(), "uidBadge"), test::find(pretty, "uidBadge"));
    EXPECT_NE(test::find(pretty, "uidBadge"), nullptr);
    // Item 4 is the plain id: before it come the row, the header, the bar and the tabs. Adding a
    // view above it would shift this index.
    EXPECT_EQ(col->itemAt(4)->widget()->findChild<QLabel*>("uidBadge"), nullptr);
    EXPECT_TRUE(test::grabPng(&page, mediaShot("small_views")));
}

}  // namespace
}  // namespace fenk::ui
