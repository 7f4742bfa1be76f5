// The composer: the 2000-unit limit never splits a character, upload names
// never repeat, the draft's files go with it, and a post shows in the
// timeline at once.
#include "moments/moments_fixture.h"
#include "ui/moments/compose_media.h"
#include "ui/moments/compose_page.h"
#include "ui/moments/moment_upload.h"
#include "ui/moments/visibility_page.h"
#include "feed/square_state.h"
#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using ui::moments::ComposePage;
using ui::moments::ComposeStart;

class ComposerTest : public MomentsTest {};

TEST_F(ComposerTest, TheTextLimitNeverSplitsAPair) {
    const QString face = QString::fromUtf8("😀");  // two UTF-16 units
    struct Case {
        QString text;
        int kept;
    } cases[] = {
        {QString(1999, 'a') + face, 1999},          // the pair would straddle the limit
        {QString(1998, 'a') + face, 2000},          // it fits exactly
        {QString(2001, 'a'), 2000},
        {QString(10, 'a'), 10},
    };
    for (const auto& c : cases) {
        const QString kept = ui::moments::clipToUnits(c.text, 2000);
        EXPECT_EQ(kept.size(), c.kept);
        EXPECT_FALSE(!kept.isEmpty() && kept.back().isHighSurrogate());
    }
    signIn();
    auto* page = new ComposePage(ComposeStart::text);
    host(page);
    page->field()->setPlainText(QString(1999, 'b') + face);
    EXPECT_EQ(page->field()->toPlainText().size(), 1999);
}

TEST_F(ComposerTest, UploadNamesNeverRepeatAndTypesFollowTheExtension) {
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) ids.insert(ui::moments::newUploadID());
    EXPECT_EQ(ids.size(), 200);
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {{"a.MOV", "video/quicktime"}, {"a.jpeg", "image/jpeg"}, {"a.bmp", "image/jpeg"},
                 {"dir.v1/file", "image/jpeg"}, {"b.webp", "image/webp"}, {"c.m4v", "video/mp4"}};
    for (const auto& c : cases) EXPECT_EQ(ui::moments::contentTypeOf(c.path), c.type) << c.path;
}

TEST_F(ComposerTest, TheDraftsOwnFilesGoWhenTheComposerCloses) {
    signIn();
    QTemporaryDir dir;
    const QString made = dir.filePath("thumb.jpg");
    QImage(8, 8, QImage::Format_RGB32).save(made);
    {
        // Opened over another page, as the app opens it: a navigator keeps its first page.
        auto* nav = host(new QWidget);
        auto* page = new ComposePage(ComposeStart::text);
        nav->push(page);
        page->media().own(made);
        EXPECT_TRUE(QFile::exists(made));
        ASSERT_TRUE(nav->pop());
        flushDeletes();
    }
    EXPECT_FALSE(QFile::exists(made));
}

// The audience and mention rows read as choice rows, not as the accent
// action button: their face is not the accent colour.
TEST_F(ComposerTest, TheAudienceRowsAreNotDrawnAsActionButtons) {
    signIn();
    // The app's style sheet, where a plain button is the accent action button.
    qApp->setStyleSheet(ui::ThemeController::I().theme().styleSheet);
    auto restoreSheet = qScopeGuard([] { qApp->setStyleSheet({}); });
    auto* page = new ComposePage(ComposeStart::text);
    host(page);
    const QColor accent = ui::ThemeController::I().theme().tg.accent;
    for (const char* name : {"composeAudience", "composeMention"}) {
        auto* row = page->findChild<QPushButton*>(name);
        ASSERT_TRUE(row) << name;
        const QImage face = row->grab().toImage();
        // Right of the text, inside the row's face.
        const QColor sampled = face.pixelColor(face.width() - 30, face.height() / 2);
        EXPECT_NE(sampled.rgb(), accent.rgb()) << name;
    }
    EXPECT_TRUE(grabPng(page->window(), shotsDir() + "/moments-composer-rows.png"));
    // A note's rows too: music, collection and audience.
    auto* note = new ComposePage(ComposeStart::text);
    note->setNoteMode(true);
    host(note);
    for (const char* name : {"note-music", "note-coll", "note-vis"}) {
        auto* row = note->findChild<QPushButton*>(name);
        ASSERT_TRUE(row) << name;
        const QImage face = row->grab().toImage();
        EXPECT_NE(face.pixelColor(face.width() - 30, face.height() / 2).rgb(), accent.rgb()) << name;
    }
}

// The note mode's music and collection rows are choice rows too.
TEST_F(ComposerTest, TheNoteRowsAreNotDrawnAsActionButtons) {
    signIn();
    qApp->setStyleSheet(ui::ThemeController::I().theme().styleSheet);
    auto restoreSheet = qScopeGuard([] { qApp->setStyleSheet({}); });
    auto* page = new ComposePage(ComposeStart::text);
    page->setNoteMode(true);
    host(page);
    const QColor accent = ui::ThemeController::I().theme().tg.accent;
    for (const char* name : {"note-music", "note-coll"}) {
        auto* row = page->findChild<QPushButton*>(name);
        ASSERT_TRUE(row) << name;
        const QImage face = row->grab().toImage();
        const QColor sampled = face.pixelColor(face.width() - 30, face.height() / 2);
        EXPECT_NE(sampled.rgb(), accent.rgb()) << name;
    }
    EXPECT_TRUE(grabPng(page->window(), shotsDir() + "/moments-composer-note-rows.png"));
}

TEST_F(ComposerTest, PublishingShowsThePostAtTheTopOfEveryFeed) {
    signIn();
    auto* page = new ComposePage(ComposeStart::text);
    host(page);
    EXPECT_FALSE(page->canPost()) << "nothing written";
    page->field()->setPlainText("   ");
    EXPECT_FALSE(page->canPost());
    page->field()->setPlainText("  first light  ");
    page->setMentions({"bob"});
    fenk::moments::MomentVisibility only;
    only.mode = "private";
    page->setVisibility(only);
    EXPECT_FALSE(page->requestBody().contains("mentions")) << "private posts mention nobody";
    fenk::moments::MomentVisibility chosen;
    chosen.mode = "include";
    page->setVisibility(chosen);
    EXPECT_FALSE(page->canPost()) << "a restricted audience needs someone";
    chosen.users = {"bob"};
    page->setVisibility(chosen);
    ASSERT_TRUE(page->canPost());
    QStringList changes;
    QObject::connect(moments.get(), &fenk::moments::Moments::changes, page,
                     [&](const QString& id, const auto&) { changes << id; });
    page->post();
    ASSERT_TRUE(waitUntil([&] { return posted.size() == 1 && !changes.isEmpty(); }));
    EXPECT_EQ(posted[0]["text"], "first light");
    EXPECT_EQ(posted[0]["visibility"]["mode"], "include");
    EXPECT_EQ(posted[0]["mentions"], Json::array({"bob"}));
    EXPECT_EQ(changes.first(), "new1");
}

TEST_F(ComposerTest, VisibilityKeepsChosenPeopleAcrossModes) {
    signIn();
    fenk::moments::MomentVisibility start;
    start.mode = "include";
    start.tags = {"t1"};
    auto* page = new ui::moments::VisibilityPage(start);
    host(page);
    EXPECT_TRUE(page->doneButton()->isEnabled());
    page->pick("public");
    settle();
    EXPECT_EQ(page->choice().mode, "public");
    EXPECT_EQ(page->choice().tags, QStringList({"t1"}));
    EXPECT_FALSE(page->choice().toJson().contains("tags"));
    fenk::moments::MomentVisibility empty;
    empty.mode = "exclude";
    auto* other = new ui::moments::VisibilityPage(empty);
    host(other);
    EXPECT_FALSE(other->doneButton()->isEnabled());
    EXPECT_NE(find<QWidget>(other, "visibilityNeedOne"), nullptr);
    EXPECT_TRUE(grabPng(other, shotsDir() + "/moments_visibility_light.png"));
}

// Runs the note's audience sheet and taps the row of key; false when the
// sheet or row never showed.
bool chooseNoteAudience(ComposePage* page, const QString& key) {
    if (!click(page, "note-vis")) return false;
    QPushButton* row = nullptr;
    if (!waitUntil([&] { return (row = find<QPushButton>(page->window(), key)) != nullptr; })) return false;
    row->click();
    return waitUntil([&] {
        flushDeletes();
        return find<QWidget>(page->window(), "note-vis-sheet") == nullptr;
    });
}

// A note starts for the square and turns to friends once the square is known
// to be closed to the user, whose later pick of the square is refused. With
// the square open the sheet switches between the square and friends, and
// "chosen friends" opens the visibility page, which changes nothing when left.
TEST_F(ComposerTest, TheNoteAudienceSheetFollowsTheSquareState) {
    signIn();
    const auto forget = qScopeGuard([] { fenk::square::squareMe().set(std::nullopt); });
    fenk::square::squareMe().set(std::nullopt);
    const auto line = [](ComposePage* page) { return need<QPushButton>(page, "note-vis")->text(); };

    replies["alice"]["/biz/square/me"] = {{"enabled", false}};
    auto* page = new ComposePage(ComposeStart::text);
    page->setNoteMode(true);
    EXPECT_EQ(page->visibility().mode, "square");
    host(page);
    ASSERT_TRUE(waitUntil([&] { return page->visibility().mode == "public"; })) << "the square is off";
    EXPECT_TRUE(line(page).contains(i18n::t("feed.vis.friends")));
    ASSERT_TRUE(chooseNoteAudience(page, "vis-square"));
    EXPECT_TRUE(waitUntil([&] { return toastShown(i18n::t("square.off")); }));
    EXPECT_EQ(page->visibility().mode, "public");

    replies["alice"]["/biz/square/me"] = {{"enabled", true}};
    fenk::square::squareMe().set(std::nullopt);
    page = new ComposePage(ComposeStart::text);
    page->setNoteMode(true);
    ui::Navigator* nav = host(page);
    ASSERT_TRUE(waitUntil([] { return fenk::square::squareMe().get().has_value(); }));
    processEvents();
    EXPECT_EQ(page->visibility().mode, "square") << "an open square keeps the note there";
    EXPECT_TRUE(line(page).contains(i18n::t("feed.vis.public")));
    ASSERT_TRUE(chooseNoteAudience(page, "vis-public"));
    EXPECT_EQ(page->visibility(), fenk::moments::MomentVisibility{});
    ASSERT_TRUE(chooseNoteAudience(page, "vis-square"));
    EXPECT_EQ(page->visibility().mode, "square");
    ASSERT_TRUE(chooseNoteAudience(page, "vis-include"));
    ui::moments::VisibilityPage* chosen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chosen = qobject_cast<ui::moments::VisibilityPage*>(nav->top())) != nullptr; }));
    EXPECT_EQ(chosen->choice().mode, "include");
    EXPECT_TRUE(chosen->choice().users.isEmpty());
    EXPECT_FALSE(chosen->doneButton()->isEnabled()) << "chosen friends must name someone";
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return nav->top() == page; }));
    processEvents();
    EXPECT_EQ(page->requestBody()["visibility"], Json({{"mode", "square"}})) << "leaving the page changed nothing";

    // The sheet, light and dark, under the app's style sheet (set here: an
    // earlier test may have cleared it after the controller installed it).
    ui::themes().install();
    const QString sheetBefore = qApp->styleSheet();
    const auto restoreSheet = qScopeGuard([&] { qApp->setStyleSheet(sheetBefore); });
    for (const auto mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::themes().setMode(mode);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        const ui::Theme theme = ui::buildTheme(mode == ui::ThemeMode::Dark ? ui::Brightness::Dark : ui::Brightness::Light);
        qApp->setStyleSheet(theme.styleSheet);
        processEvents();
        {
            // The composer's body sits on the page's own surface (it stayed light grey in the dark theme).
            const auto surface = [&] {  // the left margin
                return page->window()->grab().toImage().pixelColor(4, page->window()->height() / 2);
            };
            const QColor bg = theme.tg.bg;
            EXPECT_TRUE(waitUntil([&] { return std::abs(surface().lightness() - bg.lightness()) <= 8; }))
                << qPrintable(surface().name() + " vs " + bg.name());
            EXPECT_TRUE(grabPng(page->window(), shotsDir() + (mode == ui::ThemeMode::Dark ? "/note_composer_dark.png"
                                                                                          : "/note_composer_light.png")));
        }
        ASSERT_TRUE(click(page, "note-vis"));
        ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page->window(), "vis-public") != nullptr; }));
        processEvents();
        EXPECT_TRUE(grabPng(page->window(), shotsDir() + (mode == ui::ThemeMode::Dark ? "/note_audience_sheet_dark.png"
                                                                                      : "/note_audience_sheet_light.png")));
        ui::ModalRoute::of(find<QWidget>(page->window(), "note-vis-sheet"))->dismiss();
        ASSERT_TRUE(waitUntil([&] {
            flushDeletes();
            return find<QWidget>(page->window(), "note-vis-sheet") == nullptr;
        }));
    }
    ui::themes().setMode(ui::ThemeMode::Light);
    EXPECT_EQ(page->visibility().mode, "square") << "a dismissed sheet changes nothing";
}

// A moment opens for friends and moves to the square when that was the last
// choice and the square turns out to be open.
TEST_F(ComposerTest, AMomentStartsOnTheSquareWhenThatWasTheLastChoice) {
    signIn();
    const auto forget = qScopeGuard([] {
        fenk::square::squareMe().set(std::nullopt);
        fenk::square::rememberSquare("moment", false);
    });
    fenk::square::squareMe().set(std::nullopt);
    fenk::square::rememberSquare("moment", true);
    replies["alice"]["/biz/square/me"] = {{"enabled", true}};
    auto* page = new ComposePage(ComposeStart::text);
    EXPECT_EQ(page->visibility().mode, "public");
    host(page);
    EXPECT_TRUE(waitUntil([&] { return page->visibility().mode == "square"; }));
}

}  // namespace
}  // namespace fenk::test
