// Pictures of the rich ways of sending, light and dark, for a look by eye:
// the attach ("more") menu, the send preview, the drop overlay, the
// recording row, the emoji and sticker panels, suggestions and sent stickers.
#include "chat_fixture.h"

#include "media/voice_recorder.h"
#include "ui/composer/attach/send_preview.h"
#include "ui/composer/camera/camera_device.h"
#include "ui/composer/camera/capture_window.h"
#include "ui/composer/composer_field.h"
#include "ui/composer/composer_pieces.h"
#include "ui/composer/emoji/emoji_panel.h"
#include "ui/kit/menu.h"
#include "ui/kit/modal.h"
#include "ui/pickers/picker_list.h"
#include "ui/pickers/picker_sheet.h"
#include "ui/theme/theme_controller.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using ui::Brightness;

// Runs each test once per brightness. The recorder factory, the composer extensions and the theme
// are shared by the whole process, so whatever SetUp changes has to be put back in TearDown, or
// later tests would inherit it.
class AttachShots : public ChatTest, public ::testing::WithParamInterface<Brightness> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        ui::installComposerPieces();
        media::setVoiceRecorderFactory([] { return std::make_unique<media::FakeVoiceRecorder>(); });
        ui::themes().setMode(GetParam() == Brightness::Dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The theme change is animated. Moving the fake clock by the full length ends it, so the
        // pictures show the final colours and not a blend.
        clock.clock.advance(ui::ThemeController::kAnimationMs);
    }
    // The fixture's own changes are undone first, while the fake clock of the base is still there
    // to finish the fade back to light. The base goes last.
    void TearDown() override {
        media::setVoiceRecorderFactory({});
        ui::composerExtensions() = {};
        ui::themes().setMode(ui::ThemeMode::Light);
        clock.clock.advance(ui::ThemeController::kAnimationMs);
        ChatTest::TearDown();
    }
    // Pending events run first so that layout and painting are up to date. The suffix keeps the
    // two runs apart, as in attach_recording_light.png and attach_recording_dark.png. The check
    // covers only that the file was written.
    void shot(const QString& name) {
        processEvents();
        const QString suffix = GetParam() == Brightness::Dark ? "dark" : "light";
        EXPECT_TRUE(grabPng(nav.get(), shotsDir() + "/attach_" + name + "_" + suffix + ".png"));
    }
    // The explicit format wins over the ending of the name, so every picture made here holds PNG
    // data.
    QString picture(const QString& name, QColor color, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString p = dir.filePath(name);
        image.save(p, "PNG");
        return p;
    }
    QTemporaryDir dir;
};

// One page goes through all the steps, so each step must close or clear what it opened before the
// next picture is taken.
TEST_P(AttachShots, SendingPaths) {
    start();
    seedHistory(3);
    ChatPage* page = open(bobChat(), QSize(640, 720));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));

    // The "more" menu lists the attach kinds.
    if (auto* more = page->composer()->findChild<QWidget*>("tool_more")) {
        QMetaObject::invokeMethod(more, "click");
        settle();
        shot("more_menu");
        pressKey(nav.get(), Qt::Key_Escape);
        settle();
    }

    QFile doc(dir.filePath("Quarterly report 2026 final version.pdf"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write(QByteArray(180000, 'x'));
    // Closing flushes the buffer, so the file has its full 180000 bytes on disk before it is
    // dropped.
    doc.close();
    page->composer()->setText("Photos from the trip");
    attachOf(page)._onDrop({picture("a.png", QColor(80, 140, 200), {400, 300}), picture("b.jpg", QColor(220, 160, 60), {300, 400}),
                   dir.filePath("clip.mp4"), doc.fileName()});
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<ui::SendPreview*>() != nullptr; }));
    shot("send_preview");
    // An empty result closes the preview without sending, which the message count at the end
    // relies on.
    ui::closeModal(nav->findChild<ui::SendPreview*>(), std::any{});
    settle();

    attachOf(page)._setDragging(true);
    shot("drop_overlay");
    // The overlay is switched directly, with no real drag to end it, so it has to be switched off
    // by hand.
    attachOf(page)._setDragging(false);

    page->composer()->clear();
    page->composer()->runTool("voice");
    settle();
    // The recording row follows the fake clock: 7250 ms puts it 7.25 s into the recording.
    clock.clock.advance(7250);
    settle();
    shot("recording");
    page->composer()->runTool("voice");
    ui::composerExtensions().cancelRecording(*page->composer());
    settle();

    page->composer()->runTool("emoji");
    settle();
    shot("sticker_panel");
    // The panel is pictured as it opens, then again on the tab with index 4. If the open panel is
    // of another class the cast gives null and the tab stays.
    if (auto* panel = qobject_cast<ui::EmojiPanel*>(page->composer()->panel())) panel->selectTab(4);
    shot("emoji_panel");
    page->composer()->runTool("emoji");
    settle();

    page->composer()->setText("haha");
    settle();
    shot("sticker_suggest");
    page->composer()->clear();
    ui::launch(page, attachOf(page)._sendSticker(Sticker{"mao", "love"}));
    ui::launch(page, attachOf(page)._sendSticker(Sticker{"yun", "night"}));
    // Three seeded messages and two stickers make 5. The sends run on while waitUntil() turns the
    // event loop.
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() >= 5; }));
    settle();
    shot("sticker_sent");
}

TEST_P(AttachShots, CaptionEditOfASentPicture) {
    start();
    // A text message is turned into a picture: the text part is removed and update() overwrites or
    // adds the rest. The caption travels in "ex" as JSON inside a string. This is the only message
    // from alice, so _editLast() lands on it.
    Json pic = textFrom("alice", 1);
    pic.erase("textElem");
    pic.update({{"contentType", 102},
                {"sendTime", Clock::I().nowMs() - 30'000},
                {"ex", R"({"caption":"The ridge at dawn, before the others woke up"})"},
                {"pictureElem", {{"sourcePicture", {{"width", 640}, {"height", 400}}}}}});
    ASSERT_EQ(stub().seed({{"messages", Json::array({textFrom("bob", 0, "Send me the photo!"), pic})}}), "");
    ChatPage* page = open(bobChat(), QSize(640, 720));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    editsOf(page)._editLast();
    QPlainTextEdit* field = nullptr;
    // The field appears some time after the call, so each poll looks it up again and also waits
    // until it is visible.
    ASSERT_TRUE(waitUntil([&] { return (field = find<QPlainTextEdit>(nav.get(), "caption-edit-input")) && field->isVisible(); }));
    advance(400);
    shot("caption_edit");
    ASSERT_TRUE(click(nav.get(), "caption-edit-cancel"));
    settle();
}

TEST_P(AttachShots, CameraAndContactCard) {
    start();
    seedHistory(2);
    ChatPage* page = open(bobChat(), QSize(640, 720));
    ASSERT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
    ui::camera::cameraDeviceFactory() = [] { return std::make_unique<ui::camera::FakeCameraDevice>(); };
    // The page is passed as a parameter and not captured: the lambda is a temporary that is gone
    // after this statement, while the coroutine's frame keeps its own copy of the parameter.
    ui::launch(page, [](ChatPage* p) -> QCoro::Task<> {
        auto capturing = ui::camera::captureWithCamera(p, ui::CameraMode::video);
        co_await std::move(capturing);
    }(page));
    auto window = [&] { return nav->findChild<ui::camera::CaptureWindow*>(); };
    ASSERT_TRUE(waitUntil([&] { return window() != nullptr; }));
    settle();
    shot("camera_video");
    window()->shutter();
    clock.clock.advance(12500);
    settle();
    shot("camera_recording");
    // Closing with an empty result ends the capture that the launched coroutine awaits. The fake
    // camera factory is removed only after that.
    ui::closeModal(window(), std::any{});
    ui::camera::cameraDeviceFactory() = nullptr;
    settle();

    ASSERT_EQ(stub().seed({{"friends", Json::array({Json{{"friendUserID", "carol"},
                                                         {"userID", "carol"},
                                                         {"nickname", "Carol Jensen"}}})}}),
              "");
    // Launched and not awaited, because it cannot finish until a contact is chosen below.
    ui::launch(page, attachOf(page)._attachKind("contact"));
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = nav->findChild<ui::pickers::PickerSheet*>("pickerSheet");
        return sheet && sheet->items() && !sheet->items()->empty();
    }));
    settle();
    shot("contact_picker");
    // Emitting the signal stands for a click on the first row, which is why the wait above insists
    // on a list that is not empty. Two seeded messages and the card then make 3.
    emit nav->findChild<ui::pickers::PickerList*>("pickerList")->activated(0);
    ASSERT_TRUE(waitUntil([&] { return page->messages().size() >= 3; }));
    settle();
    shot("contact_sent");
}

INSTANTIATE_TEST_SUITE_P(Appearances, AttachShots, ::testing::Values(Brightness::Light, Brightness::Dark));

}  // namespace
}  // namespace fenk::test
