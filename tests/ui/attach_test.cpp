// The attach vocabulary and the composer's rich input on their own: sorting
// dropped paths, the caption limit, the send preview, voice recording on the
// fake clock, the emoji panel's tabs and the sticker suggestions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "engine/fake_clock.h"
#include "media/voice_recorder.h"
#include "support/ui_helpers.h"
#include "ui/composer/attach/caption_limit.h"
#include "ui/composer/attach/drop_files.h"
#include "ui/composer/attach/send_preview.h"
#include "ui/composer/composer.h"
#include "services/i18n.h"
#include "ui/composer/composer_field.h"
#include "ui/composer/composer_pieces.h"
#include "ui/composer/emoji/emoji_face.h"
#include "ui/composer/emoji/emoji_grid.h"
#include "ui/composer/emoji/emoji_panel.h"
#include "ui/composer/emoji/emoji_table.h"
#include "ui/composer/emoji/sticker_suggest_bar.h"
#include "ui/composer/voice/composer_voice.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"

namespace fenk::ui {
namespace {

using drop_files::DropKind;

// The last suffix of the last path segment decides, in upper or lower case: pic.png.zip is a plain
// file, PHOTO.JPG an image, and the dot in the folder name gif.d gives readme no extension. The
// text of the path is enough, so none of these files has to exist.
TEST(DropFiles, KindIsDecidedByTheEndOfThePath) {
    const std::vector<std::pair<QString, DropKind>> cases = {
        {"/a/PHOTO.JPG", DropKind::image},  {"/a/b.jpeg", DropKind::image},   {"C:\\x\\y.WebP", DropKind::image},
        {"/a/CLIP.MOV", DropKind::video},   {"/a/c.M4V", DropKind::video},    {"/a/notes.txt", DropKind::file},
        {"/a/noext", DropKind::file},       {"/a/pic.png.zip", DropKind::file}, {"/a/photo.heic", DropKind::file},
        {"/a/gif.d/readme", DropKind::file},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(drop_files::dropKind(path), kind) << path.toStdString();
    // Picked media: a video by its extension, anything else a picture (a picked .heic too).
    EXPECT_TRUE(drop_files::hasVideoExtension("/a/clip.MOV"));
    EXPECT_FALSE(drop_files::hasVideoExtension("/a/photo.heic"));
    // Slash and backslash both end a segment, even mixed in one path, and the blank inside the
    // name stays.
    EXPECT_EQ(drop_files::lastSegment("C:\\Users\\me/Desktop\\a b.pdf"), "a b.pdf");
    // The result is optional: a name that is no attach kind gives an empty value, and that is what
    // EXPECT_FALSE checks here.
    EXPECT_FALSE(drop_files::attachKindOf("voice"));
    EXPECT_EQ(drop_files::attachKindOf("once"), drop_files::AttachKind::once);
}

// The limit is tried on both sides: 25 paths give the first 20 in drop order with tooMany set, and
// exactly 20 leave the flag off.
TEST(DropFiles, FoldersAreLeftOutAndTwentyKept) {
    QTemporaryDir dir;
    // Makes an empty file and returns its path. A second call with the same number opens the same
    // file again and gives the same path, so the expected lists can be written with file(1) too.
    auto file = [&](int i) {
        const QString p = dir.filePath(QString("f%1.txt").arg(i));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    };
    // The result of mkdir() is ignored: folder("a") is called twice below, and the second time the
    // directory exists, mkdir() returns false and the path is still right.
    auto folder = [&](const QString& name) {
        QDir(dir.path()).mkdir(name);
        return dir.filePath(name);
    };
    QStringList many;
    for (int i = 0; i < 25; ++i) many << file(i);
    auto kept = drop_files::droppedFiles(many);
    EXPECT_TRUE(kept.tooMany);
    EXPECT_FALSE(kept.hadFolders);
    EXPECT_EQ(kept.paths, many.mid(0, 20));
    EXPECT_FALSE(drop_files::droppedFiles(many.mid(0, 20)).tooMany);

    // Folders before, between and after the first file take out only themselves; the files keep
    // their order.
    kept = drop_files::droppedFiles({folder("a"), file(1), folder("b"), folder("c"), file(2)});
    EXPECT_TRUE(kept.hadFolders);
    EXPECT_EQ(kept.paths, QStringList({file(1), file(2)}));
    // With folders alone the path list is empty but hadFolders is set, which tells this drop apart
    // from an empty one.
    kept = drop_files::droppedFiles({folder("a")});
    EXPECT_TRUE(kept.hadFolders);
    EXPECT_TRUE(kept.paths.isEmpty());
}

// Two numbers are at work: a text of up to 1024 code points is kept whole, and a longer one is cut
// to its first 512, not to 1024. Code points are not QString units: emoji + "ab" has size() 4 but
// counts 3.
TEST(CaptionLimit, CountsCodePointsAndCutsTo512) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(caption_limit::codePoints(emoji + "ab"), 3) << "an emoji outside the basic plane counts once";
    EXPECT_EQ(caption_limit::firstCodePoints(emoji + emoji + "x", 2), emoji + emoji);

    const QString full(1024, 'a');
    EXPECT_EQ(caption_limit::fit(full), full);
    EXPECT_EQ(caption_limit::fit(QString(1500, 'b')), QString(512, 'b')) << "over the limit: the first 512";

    // 1000 code points and 100 pasted in the middle: the result's first 512.
    const QString old = QString(500, 'a') + QString(500, 'z');
    const QString pasted(100, 'p');
    // The paste makes 1100, over 1024, so the cut applies to the joined text: 500 a's leave room
    // for 512 - 500 = 12 p's, the z's are gone, and the caret stands at the end of what is left.
    const auto edit = caption_limit::formatEdit(old, old.left(500) + pasted + old.mid(500));
    EXPECT_TRUE(edit.accepted);
    EXPECT_EQ(edit.text, QString(500, 'a') + QString(12, 'p'));
    EXPECT_EQ(edit.caret, 512);
    // A full caption refuses growth; shrinking or an edit that fits is kept.
    EXPECT_FALSE(caption_limit::formatEdit(full, full + "x").accepted);
    EXPECT_EQ(caption_limit::formatEdit(full, full.left(1000)).text, full.left(1000));
    // A cut never splits a surrogate pair: 511 code points and then whole emoji.
    const auto pair = caption_limit::formatEdit(QString(511, 'a'), QString(511, 'a') + QString(600, 'e').replace("e", emoji));
    // 511 letters and 600 emoji make 1111 code points, so the first 512 are kept: the letters and
    // one emoji. That is 513 UTF-16 units, and a cut at unit 512 would have left half a pair.
    EXPECT_EQ(pair.text, QString(511, 'a') + emoji);
}

// The preview in a navigator, so it opens as a real dialog.
class SendPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        nav.resize(640, 720);
        nav.show();
        test::processEvents();
    }
    // Runs the deleteLater() calls of closed dialogs while nav and the clock still exist; the
    // fixture's members are destroyed after TearDown().
    void TearDown() override { test::flushDeletes(); }
    // Starts the preview and returns its widget, looked up among nav's descendants after the event
    // loop has turned, or null when there is none. The choice comes later, through result, once
    // the dialog has closed.
    SendPreview* open(SendPreviewArgs args) {
        auto task = send_preview::showSendPreview(&nav, std::move(args));
        // The nested optionals hold three states: outer empty while the dialog is open, outer set
        // and inner empty when it closed without a choice, both set when something is sent. The
        // coroutine holds its own shared_ptr, so its target outlives the fixture's pointer if need
        // be.
        result = std::make_shared<std::optional<std::optional<SendChoice>>>();
        // Task and target are parameters, not captures: parameters are moved or copied into the
        // coroutine's frame, while captures would live in this temporary lambda, which is gone at
        // the end of the statement, with the coroutine still waiting at co_await.
        [](QCoro::Task<std::optional<SendChoice>> t, auto out) -> QCoro::Task<> {
            *out = co_await std::move(t);
        }(std::move(task), result);
        test::processEvents();
        return nav.findChild<SendPreview*>();
    }
    static QList<SendItem> mixed() {
        return {SendItem{"/x/a.png", SendKind::image}, SendItem{"/x/b.pdf", SendKind::file, "b.pdf", 2048},
                SendItem{"/x/c.mp4", SendKind::video}};
    }
    // Declared before nav, so the fake clock is in place when the navigator is built and is still
    // there when it is destroyed: members go in reverse order.
    ScopedFakeClock clock;
    Navigator nav;
    std::shared_ptr<std::optional<std::optional<SendChoice>>> result;
};

// An index refers to the list as it is now. remove(1) takes b.pdf out of three, the first
// remove(0) takes a.png, and c.mp4 has then moved to index 0 for the last call. The button counts
// 3, then 2, and for a single item uses a text without a number.
TEST_F(SendPreviewTest, RemovingKeepsOrderAndTheLastRemovalClosesWithoutAChoice) {
    SendPreview* preview = open({mixed(), true, false, "hi"});
    ASSERT_TRUE(preview);
    auto* send = test::need<QPushButton>(preview, "preview-send");
    EXPECT_EQ(send->text(), i18n::t("chat.caption.sendN", {{"n", "3"}}));
    preview->remove(1);
    test::processEvents();
    EXPECT_EQ(send->text(), i18n::t("chat.caption.sendN", {{"n", "2"}}));
    EXPECT_EQ(preview->items(), QList<SendItem>({mixed()[0], mixed()[2]}));
    preview->remove(0);
    test::processEvents();
    EXPECT_EQ(send->text(), i18n::t("chat.caption.send"));
    preview->remove(0);
    test::processEvents();
    // The outer value is set when the coroutine has finished, so this must hold before value() is
    // read on the next line.
    ASSERT_TRUE(result->has_value());
    EXPECT_FALSE(result->value().has_value()) << "no item left: no choice";
}

// The counter shows when 100 or fewer of the 1024 code points are left: 923 leave 101 and hide it,
// 924 leave 100 and show it. The opening caption, cut to 512, leaves 512, so the label starts
// hidden.
TEST_F(SendPreviewTest, CaptionCounterAndKeys) {
    SendPreview* preview = open({mixed(), true, false, QString(1500, 'c')});
    auto* input = test::need<QPlainTextEdit>(preview, "caption-input");
    auto* left = test::need<QLabel>(preview, "caption-left");
    EXPECT_EQ(caption_limit::codePoints(input->toPlainText()), 512) << "a caption over the limit opens cut to 512";
    EXPECT_FALSE(left->isVisibleTo(preview));
    input->setPlainText(QString(1024, 'c'));
    EXPECT_TRUE(left->isVisibleTo(preview));
    EXPECT_EQ(left->text(), i18n::t("chat.caption.left", {{"n", "0"}}));
    input->setPlainText(QString(923, 'c'));  // 101 left
    EXPECT_FALSE(left->isVisibleTo(preview));
    input->setPlainText(QString(924, 'c'));  // 100 left
    EXPECT_TRUE(left->isVisibleTo(preview));
    // A line break that would pass the limit is not inserted, and the key is still taken.
    input->setPlainText(QString(1024, 'c'));
    // sendEvent() delivers at once and does not take ownership, so this one stack event serves for
    // both presses: in the full text, where the size stays 1024, and in the short one, where the
    // break goes in.
    QKeyEvent shiftEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    QApplication::sendEvent(input, &shiftEnter);
    EXPECT_EQ(input->toPlainText().size(), 1024);
    input->setPlainText(" two words ");
    QApplication::sendEvent(input, &shiftEnter);
    EXPECT_TRUE(input->toPlainText().contains('\n'));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
    test::processEvents();
    ASSERT_TRUE(result->has_value() && result->value().has_value());
    // The caption is trimmed on sending. The line break went in at an edge of the text, so it goes
    // together with the blanks around the words.
    EXPECT_EQ(result->value()->caption, QStringLiteral("two words"));
    EXPECT_FALSE(result->value()->at);
}

// With the second argument false, the "typed" caption passed in is dropped as well: the choice
// comes back with an empty one. send() is called directly, as there is no field to press Enter in.
TEST_F(SendPreviewTest, WithoutCaptionsThereIsNoFieldAndNoScheduling) {
    SendPreviewArgs args{{SendItem{"/x/a.png", SendKind::image}}, false, true, "typed"};
    // Set so that a missing askTime cannot be the reason why schedulable() is false below.
    args.askTime = [](QWidget*) -> QCoro::Task<std::optional<QDateTime>> { co_return QDateTime::currentDateTime(); };
    SendPreview* preview = open(args);
    EXPECT_FALSE(test::find<QPlainTextEdit>(preview, "caption-input"));
    EXPECT_FALSE(preview->schedulable());
    preview->send();
    test::processEvents();
    ASSERT_TRUE(result->has_value() && result->value().has_value());
    EXPECT_TRUE(result->value()->caption.isEmpty());
}

// The composer with its pieces, a fake recorder and the fake clock.
class ComposerPiecesTest : public ::testing::Test {
protected:
    // The pieces and the recorder factory are installed before the composer exists, and setArgs()
    // comes when it already sits in a page of nav, where panels and toasts have an overlay to go
    // to.
    void SetUp() override {
        installComposerPieces();
        // The caller of the factory owns the fake; recorder is a borrowed pointer to the latest
        // one made and stays null until a recording has asked for it. access is read here, at
        // creation, so a later change does not reach an existing fake.
        media::setVoiceRecorderFactory([this] {
            auto r = std::make_unique<media::FakeVoiceRecorder>();
            recorder = r.get();
            r->answer = access;
            return r;
        });
        nav.resize(640, 720);
        nav.show();
        composer = new Composer;
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->addStretch(1);
        col->addWidget(composer);
        nav.push(page);
        args.onVoice = [this](VoiceNote n) { notes.push_back(n); };
        args.onSticker = [this](Sticker s) { sent << s; };
        // Two tests depend on this value: the emoji panel opens on tab 2 for it, and its stickers
        // are suggested first.
        args.mascot = "mao";
        composer->setArgs(args);
        test::processEvents();
    }
    void TearDown() override {
        // The factory captures this fixture, so it must be gone before the fixture is.
        media::setVoiceRecorderFactory({});
        // Deleted by hand before the extensions are emptied. A destroyed QObject leaves its
        // parent's child list, so the page in nav does not delete it again.
        delete composer;
        composerExtensions() = {};  // other suites see the bare composer
        test::flushDeletes();
    }
    ComposerVoice& voice() { return ComposerVoice::of(*composer); }
    // Time stands still between calls. The events are run after each step, so whatever the new
    // time made due has happened when this returns.
    void advance(qint64 ms) {
        clock.clock.advance(ms);
        test::processEvents();
    }
    // Looks for the text within the toast's accessible name, so other words around it do not
    // matter.
    bool toastShown(const QString& text) {
        for (QWidget* w : nav.overlay()->entries(Overlay::Layer::Toast))
            if (w->accessibleName().contains(text)) return true;
        return false;
    }
    ScopedFakeClock clock;
    media::VoiceRecorder::Access access = media::VoiceRecorder::Access::granted;
    media::FakeVoiceRecorder* recorder = nullptr;
    Navigator nav;
    Composer* composer = nullptr;
    // Kept as a member so that a test can change one field and hand the whole set to setArgs()
    // again.
    ComposerArgs args;
    std::vector<VoiceNote> notes;
    QList<Sticker> sent;
};

// Lengths round to the nearest second, halves up: 1499 ms give 1 and 1500 give 2. Two limits
// override this: below 1000 ms the result is 0, although 999 would round to 1, and 120000 ms are
// held at 60. The loop then checks the first four values through a whole recording.
TEST_F(ComposerPiecesTest, RecordingLengthsAtTheEdges) {
    EXPECT_EQ(ComposerVoice::lengthOf(999), 0);
    EXPECT_EQ(ComposerVoice::lengthOf(1000), 1);
    EXPECT_EQ(ComposerVoice::lengthOf(1499), 1);
    EXPECT_EQ(ComposerVoice::lengthOf(1500), 2);
    EXPECT_EQ(ComposerVoice::lengthOf(120000), 60);
    for (const auto& [ms, seconds] : std::vector<std::pair<int, int>>{{999, 0}, {1000, 1}, {1499, 1}, {1500, 2}}) {
        // The rounds share one composer, so a note left from the round before would break the
        // count of one.
        notes.clear();
        composer->runTool("voice");
        test::processEvents();
        ASSERT_TRUE(voice().recording());
        EXPECT_FALSE(composer->field()->isVisibleTo(composer)) << "the row takes the field's place";
        advance(ms);
        voice().stopRec();
        voice().stopRec();  // a second press finds nothing running
        test::processEvents();
        EXPECT_TRUE(composer->field()->isVisibleTo(composer));
        if (seconds == 0) {
            EXPECT_TRUE(notes.empty());
            EXPECT_FALSE(QFile::exists(recorder->path)) << "a too short file is deleted";
            EXPECT_TRUE(toastShown(i18n::t("chat.talkTooShort")));
        } else {
            ASSERT_EQ(notes.size(), 1u) << ms;
            EXPECT_EQ(notes[0].seconds, seconds) << ms;
            EXPECT_TRUE(notes[0].path.endsWith(".m4a"));
        }
    }
}

// The label moves on whole seconds: 750 ms still read 0:00, and 250 more make 0:01. The loop adds
// 236 * 250 = 59000 ms to that first second, which is 60 s, and the recording ends and delivers
// its note without a stopRec().
TEST_F(ComposerPiecesTest, TheRowTicksOncePerSecondAndSendsItselfAtSixty) {
    composer->runTool("voice");
    test::processEvents();
    auto* time = test::need<QLabel>(composer, "recordingTime");
    advance(750);
    EXPECT_EQ(time->text(), "0:00");
    advance(250);
    EXPECT_EQ(time->text(), "0:01");
    for (int i = 0; i < 236; ++i) advance(250);  // 60 s
    EXPECT_FALSE(voice().recording());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].seconds, 60);
}

TEST_F(ComposerPiecesTest, EscapeCancelsAndNoMicrophoneSaysSo) {
    composer->runTool("voice");
    test::processEvents();
    // Three seconds are well over the one-second minimum, so the missing note comes from the
    // cancelling and not from the rule for short recordings.
    advance(3000);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // While recording, the cover stands in the field's place, so that is where the key goes.
    QApplication::sendEvent(composer->fieldCover(), &esc);
    test::processEvents();
    EXPECT_FALSE(voice().recording());
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(QFile::exists(recorder->path));

    // Changed on the fake already in use, since access is read just when the factory runs.
    recorder->answer = media::VoiceRecorder::Access::noDevice;
    composer->runTool("voice");
    test::processEvents();
    EXPECT_FALSE(voice().recording());
    EXPECT_TRUE(toastShown(i18n::t("app.chat.composer.noMic")));
}

TEST_F(ComposerPiecesTest, EmojiPanelOpensOnTheRuleTab) {
    // Of these four calls only the one with both flags set and a known mascot gives tab 2; an
    // unknown name or either flag off falls back to tab 0.
    EXPECT_EQ(EmojiPanel::firstTab(true, true, "mao"), 2);
    EXPECT_EQ(EmojiPanel::firstTab(true, true, "nobody"), 0);
    EXPECT_EQ(EmojiPanel::firstTab(true, false, "mao"), 0);
    EXPECT_EQ(EmojiPanel::firstTab(false, true, "mao"), 0);

    composer->runTool("emoji");
    test::processEvents();
    auto* panel = qobject_cast<EmojiPanel*>(composer->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tab(), 2) << "no recent stickers: the chosen mascot";
    EXPECT_FALSE(panel->deleteShown());
    // A click on tile 0 means different things by tab: on tab 4 the emoji goes into the composer's
    // text, on tab 1 the sticker goes straight out through onSticker.
    panel->selectTab(4);
    EXPECT_TRUE(panel->deleteShown());
    auto* grid = panel->page()->findChild<EmojiTileGrid*>();
    ASSERT_TRUE(grid);
    grid->click(0);
    EXPECT_EQ(composer->text(), QString::fromUcs4(U"\U0001F600"));
    panel->selectTab(1);
    EXPECT_FALSE(panel->deleteShown()) << "a sticker tab hides the delete button";
    panel->page()->findChild<EmojiTileGrid*>()->click(0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], (Sticker{"tuanzi", "hello"}));

    // Without stickers only the eight categories, from the first.
    args.onSticker = {};
    composer->setArgs(args);
    // Pressed twice: once to close the panel that is open, once to open it again with the new
    // args. The old panel pointer must not be used after this, hence the new lookup.
    composer->runTool("emoji");
    composer->runTool("emoji");
    panel = qobject_cast<EmojiPanel*>(composer->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tabCount(), 8);
    EXPECT_EQ(panel->tab(), 0);
    EXPECT_TRUE(panel->deleteShown());
}

// The colour emoji font's first glyphs are slow: the grid's first paint asks
// a worker for all its pictures and draws none itself; they are painted once
// they arrive and kept for the next grid.
TEST(EmojiGlyphs, TilesArePaintedFromPicturesDrawnOnAWorker) {
    EmojiGlyphs& glyphs = EmojiGlyphs::I();
    // The pictures are shared by the whole process. Without this, ones kept from an earlier grid
    // would not be asked for and the count of 12 below would be off.
    glyphs.clear();
    const QStringList emoji = emoji_table::categories()[0].emoji.mid(0, 12);
    const auto shown = [&] {
        auto grid = std::make_unique<EmojiTileGrid>(emoji, [](QString) {});
        grid->resize(360, grid->heightForWidth(360));
        return grid;
    };
    auto grid = shown();
    const QRect tile = grid->tileRect(0);
    // grab() paints at once, even though the grid was not shown, and that paint files the
    // requests. No turn of the event loop lies between it and the count on the next line.
    const QImage before = grid->grab().toImage().copy(tile);
    EXPECT_EQ(glyphs.pending(), int(emoji.size())) << "one request for the whole grid";
    ASSERT_TRUE(test::waitUntil([&] { return glyphs.pending() == 0; }));
    const QImage after = grid->grab().toImage().copy(tile);
    EXPECT_NE(before, after) << "the picture is painted once it arrives";

    auto again = shown();
    EXPECT_EQ(again->grab().toImage().copy(tile), after) << "a new grid paints the kept pictures at once";
    EXPECT_EQ(glyphs.pending(), 0);
}

// A button's emoji face comes from the same worker and is shown once drawn,
// at once when kept; a face set again wins over one still being drawn.
TEST(EmojiGlyphs, AButtonShowsItsLatestEmojiFaceOnceDrawn) {
    EmojiGlyphs& glyphs = EmojiGlyphs::I();
    glyphs.clear();
    const QString link = QStringLiteral("\U0001F517"), picture = QStringLiteral("\U0001F5BC");
    // Compares pixels, as QIcon has no comparison by content. Both sides are brought to one format
    // because images of different formats can compare unequal.
    const auto shown = [](const QAbstractButton& b) {
        return b.icon().pixmap(b.iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QToolButton first;
    setEmojiFace(&first, picture, 16);
    EXPECT_TRUE(first.icon().isNull()) << "nothing is drawn on the UI thread";
    ASSERT_TRUE(test::waitUntil([&] { return !first.icon().isNull(); }));
    EXPECT_EQ(first.iconSize(), QSize(22, 22));
    // Has to equal the style the button's face was drawn with, or glyph() would look up another
    // picture: 22 is the icon's side checked above and 16 the size passed to setEmojiFace().
    const EmojiGlyphs::Style style{22, 16, first.devicePixelRatioF(), QColor(Qt::black)};
    EXPECT_EQ(shown(first), glyphs.glyph(picture, style).convertToFormat(QImage::Format_ARGB32_Premultiplied));

    QToolButton button;
    // The link has not been drawn yet, while the picture is kept from the first button. So the
    // older request finishes last, which is the order this test needs.
    setEmojiFace(&button, link, 16);
    setEmojiFace(&button, picture, 16);
    EXPECT_EQ(shown(button), shown(first)) << "a kept picture is shown at once";
    ASSERT_TRUE(test::waitUntil([&] { return glyphs.pending() == 0; }));
    test::processEvents();
    EXPECT_EQ(shown(button), shown(first)) << "the link's picture, drawn later, does not replace the newer face";
    // Shows that the link's picture did get drawn; otherwise the check before it would pass simply
    // because nothing had arrived.
    EXPECT_FALSE(glyphs.glyph(link, style).isNull());
}

TEST_F(ComposerPiecesTest, SuggestionsRefreshOnlyWhenTheyChange) {
    auto& suggest = ComposerStickerSuggest::of(*composer);
    composer->setText("hello");
    test::processEvents();
    ASSERT_FALSE(suggest.suggested().isEmpty());
    EXPECT_EQ(suggest.suggested().first().mascot, "mao") << "the chosen mascot first";
    auto* bar = qobject_cast<StickerSuggestBar*>(composer->suggestions());
    ASSERT_TRUE(bar);
    const int refreshes = suggest.refreshes();
    // Differs from the first text in case alone. The refresh count is taken before it, so just the
    // refreshes this change causes are compared.
    composer->setText("Hello");
    test::processEvents();
    if (suggest.suggested() == bar->stickers()) {
        EXPECT_EQ(suggest.refreshes(), refreshes) << "equal suggestions cause no refresh";
        EXPECT_EQ(composer->suggestions(), bar);
    }
    bar->pick(0);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(composer->text().isEmpty()) << "the words that suggested it go";
    EXPECT_FALSE(composer->suggestions());
}

}  // namespace
}  // namespace fenk::ui
