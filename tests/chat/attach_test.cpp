// Pictures, videos, files and voice notes from the chat screen over the
// stand-in core and the local back end: drops and their limits, the caption
// riding on the first item sent, view-once, frameless videos, Ctrl+V outside
// the composer, and a voice note.
#include "chat_fixture.h"

#include "app/qt_camera.h"

#include "media/media_rules.h"
#include "media/video_probe.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/composer/camera/camera_device.h"
#include "ui/composer/camera/capture_window.h"
#include "ui/pickers/picker_list.h"
#include "ui/pickers/picker_sheet.h"
#include "ui/composer/attach/send_preview.h"
#include "ui/composer/composer_field.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace fenk::test {
namespace {

using ui::SendPreview;

// The tests push files, a voice note, a camera capture or a picked contact through the chat page
// and then look at the preview or the message that comes out. Several of them change settings that
// live outside the fixture, so those have to be undone in TearDown().
class AttachTest : public ChatTest {
protected:
    // The limits, the prober, the media picker and the camera factory are reached through free
    // functions and outlive the test. Left alone, a 1 MiB limit or a prober that finds nothing
    // would carry over to the next test. One camera factory also captures a test's local variable
    // by reference, so it must be gone before anything could call it again.
    void TearDown() override {
        media::resetUploadLimits();
        media::setVideoProber({});
        ui::attachPickers().pickMedia = saved.pickMedia;
        ui::camera::cameraDeviceFactory() = nullptr;
        ChatTest::TearDown();
    }
    // Writes a real PNG. The format is passed by name, so the extension in the file name can have
    // any case.
    QString picture(const QString& name, int side = 8) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString p = dir.filePath(name);
        EXPECT_TRUE(image.save(p, "PNG"));
        return p;
    }
    // Writes filler bytes, so a file made here is a picture or a video by its name only. QFile
    // closes when the function returns, which puts the bytes on disk before the path is used.
    QString file(const QString& name, qint64 bytes = 16) {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return p;
    }
    // Searched afresh on every call, so it gives null before the chat is open and while no preview
    // exists.
    SendPreview* preview() { return nav ? nav->findChild<SendPreview*>() : nullptr; }
    // Looks at the accessible name of each toast and then of all widgets inside it. A part of the
    // name is enough, and a toast still up from an earlier step counts too.
    bool toastShown(const QString& text) {
        for (QWidget* w : nav->overlay()->entries(ui::Overlay::Layer::Toast)) {
            if (w->accessibleName().contains(text)) return true;
            for (QWidget* c : w->findChildren<QWidget*>())
                if (c->accessibleName().contains(text)) return true;
        }
        return false;
    }
    ChatPage* openReady() {
        start();
        ChatPage* page = open();
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(waitUntil([&] { return !page->listState().firstLoad; }));
        return page;
    }
    // Sends what the open preview holds and waits until n messages more are in the list.
    void sendPreview(ChatPage* page, size_t more) {
        // Counted before sending, so a test can ask for new messages however many the list held
        // already. A failed ASSERT in here leaves this helper but not the calling test.
        const size_t before = page->messages().size();
        ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
        preview()->send();
        ASSERT_TRUE(waitUntil([&] { return page->messages().size() >= before + more; }));
        settle();
    }
    static Json exOf(const ImMessage& m) {
        const std::string ex = m.ex();
        // Parsing without exceptions turns broken text into a discarded value instead of throwing.
        // An empty text becomes an empty object, so that value() and contains() can be used on it.
        return ex.empty() ? Json::object() : Json::parse(ex, nullptr, false);
    }
    QTemporaryDir dir;
    // Copied when the fixture is built, before a test body can replace a picker.
    ui::AttachPickers saved = ui::attachPickers();
};

TEST_F(AttachTest, DropKeepsTwentyAndLeavesFoldersOut) {
    ChatPage* page = openReady();
    QStringList many;
    // With 25 names and a limit of 20, f0.txt to f19.txt stay and the last five are dropped.
    for (int i = 0; i < 25; ++i) many << file(QString("f%1.txt").arg(i));
    attachOf(page)._onDrop(many);
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    EXPECT_EQ(preview()->items().size(), 20);
    EXPECT_EQ(preview()->items().front().name, "f0.txt");
    EXPECT_EQ(preview()->items().front().size, 16);
    EXPECT_TRUE(toastShown(i18n::t("chat.dropTooMany", {{"n", "20"}})));
    ui::closeModal(preview(), std::any{});
    // The closed preview has to be gone before the next drop, or the wait on preview() could be
    // met by the old one.
    flushDeletes();
    settle();

    QDir(dir.path()).mkdir("sub");
    // The folder falls out and the other two move up, so b.PNG is item 1. Its upper-case extension
    // must still count as a picture.
    attachOf(page)._onDrop({dir.filePath("sub"), file("a.txt"), picture("b.PNG")});
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    EXPECT_EQ(preview()->items().size(), 2);
    EXPECT_EQ(preview()->items()[1].kind, ui::SendKind::image);
    EXPECT_TRUE(toastShown(i18n::t("chat.dropFolder")));
    ui::closeModal(preview(), std::any{});
    flushDeletes();
    settle();

    attachOf(page)._onDrop({dir.filePath("sub")});
    // There is no event to wait for when nothing should open, so pending work is run out first and
    // the absence checked afterwards.
    settle();
    EXPECT_FALSE(preview()) << "only a folder: nothing to preview";
}

TEST_F(AttachTest, TheCaptionRidesOnTheFirstItemActuallySent) {
    ChatPage* page = openReady();
    media::applyUploadLimits(0, 1, 0);  // pictures up to 1 MiB
    // 2,097,152 bytes against a limit of 1,048,576, and first in the drop. It gets into the
    // preview and is refused on sending, which leaves small.png as the first item that really goes
    // out.
    const QString big = file("big.png", 2 * 1024 * 1024);
    const QString small = picture("small.png");
    // The blanks at both ends are trimmed on the way into the caption field.
    page->composer()->setText("  look at this  ");
    attachOf(page)._onDrop({big, small});
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    EXPECT_EQ(preview()->findChild<QPlainTextEdit*>("caption-input")->toPlainText(), "look at this");
    sendPreview(page, 1);
    EXPECT_EQ(page->composer()->text(), "") << "the whole text became the caption";
    // Only the first six characters are compared, so the count and the rest of the wording are not
    // checked here.
    EXPECT_TRUE(toastShown(i18n::t("media.limits.imageTooBig", {{"n", "1"}}).left(6)));
    const ImMessage& sent = page->messages().back();
    EXPECT_EQ(sent.contentType(), 102);
    EXPECT_EQ(exOf(sent).value("caption", std::string()), "look at this") << "the first item was refused";
    // Reads the last message again on each poll, since the status changes after the message is
    // already in the list.
    ASSERT_TRUE(waitUntil([&] { return page->messages().back().status() == imsdk::kMsgSent; }));
}

TEST_F(AttachTest, ViewOnceHasNoCaptionAndKeepsTheComposerText) {
    ChatPage* page = openReady();
    const QString pic = picture("once.png");
    // Answers at once with one path instead of opening a dialog. The path is captured by value
    // because the picker runs after this statement. The check on max shows that view-once asks for
    // a single item.
    ui::attachPickers().pickMedia = [pic](QWidget*, int max) -> QCoro::Task<QStringList> {
        EXPECT_EQ(max, 1);
        co_return QStringList{pic};
    };
    // A one-to-one chat with a person offers the tool in the composer.
    EXPECT_TRUE(page->composer()->offered("once"));
    page->composer()->setText("stays");
    // Launched and not awaited: the task stops at the open preview, and the test has to go on to
    // press send there.
    ui::launch(page, attachOf(page)._attachKind("once"));
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    // Without a caption field the composer text has nowhere to go, which is why it must still be
    // there after sending.
    EXPECT_FALSE(preview()->findChild<QPlainTextEdit*>("caption-input"));
    EXPECT_FALSE(preview()->schedulable());
    sendPreview(page, 1);
    EXPECT_EQ(page->composer()->text(), "stays");
    const Json ex = exOf(page->messages().back());
    // The default is false, so a missing key fails the check as well.
    EXPECT_EQ(ex.value("once", false), true);
    EXPECT_FALSE(ex.contains("caption"));
}

TEST_F(AttachTest, AVideoWithoutAFrameGoesAsAFile) {
    ChatPage* page = openReady();
    // An empty answer means that no frame could be had from the video.
    media::setVideoProber([](QString) -> QCoro::Task<std::optional<media::VideoProbe>> { co_return std::nullopt; });
    attachOf(page)._onDrop({file("CLIP.MP4", 64)});
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    // The kind in the preview follows the file name, upper case included. The change to a file
    // happens on sending.
    EXPECT_EQ(preview()->items().front().kind, ui::SendKind::video);
    sendPreview(page, 1);
    const ImMessage& sent = page->messages().back();
    EXPECT_EQ(sent.contentType(), 105);
    EXPECT_EQ(sent.json()["fileElem"].value("fileName", std::string()), "CLIP.MP4");
}

TEST_F(AttachTest, CtrlVOutsideTheComposer) {
    ChatPage* page = openReady();
    // The events go straight to _pasteKey(), whose result tells whether the chat took the key.
    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent ctrlShiftV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    nav->activateWindow();
    page->composer()->field()->setFocus();
    settle();
    // A test window does not get the focus on every platform, so the checks that depend on it run
    // only where it did.
    if (QApplication::focusWidget() == page->composer()->field()) {
        EXPECT_FALSE(attachOf(page)._pasteKey(&ctrlV)) << "the composer pastes for itself";
    }
    page->list()->setFocus();
    settle();
    EXPECT_FALSE(attachOf(page)._pasteKey(&ctrlShiftV));
    if (QApplication::focusWidget() == page->list() && page->window()->isActiveWindow()) {
        QApplication::clipboard()->setText("from the clipboard");
        EXPECT_TRUE(attachOf(page)._pasteKey(&ctrlV));
        // The text arrives after _pasteKey() has returned, hence the wait.
        ASSERT_TRUE(waitUntil([&] { return page->composer()->text() == "from the clipboard"; }));
    }
    // With a dialog over the chat, Ctrl+V is not the chat's.
    auto* box = new QPlainTextEdit;
    box->setReadOnly(true);
    // Page and box are parameters and not captures. The lambda object is a temporary that dies at
    // the end of this statement, while parameters are kept in the coroutine's own frame until the
    // dialog closes.
    ui::launch(page, [](ChatPage* p, QWidget* content) -> QCoro::Task<> {
        auto shown = ui::showDialog<int>(p, content);
        co_await std::move(shown);
    }(page, box));
    settle();
    box->setFocus();
    settle();
    EXPECT_FALSE(attachOf(page)._pasteKey(&ctrlV));
    ui::closeModal(box, std::any{});
    settle();
}

TEST_F(AttachTest, AVoiceNoteIsSentAsSound) {
    ChatPage* page = openReady();
    const QString note = file("note.m4a", 2048);
    ASSERT_TRUE(page->composer()->args().onVoice);
    // Hands over a finished note as if recording had just ended. The file is filler, so the 3 in
    // the sent message can come only from the VoiceNote.
    page->composer()->args().onVoice(ui::VoiceNote{note, 3});
    ASSERT_TRUE(waitUntil([&] { return !page->messages().empty() && page->messages().back().contentType() == 103; }));
    EXPECT_EQ(page->messages().back().json()["soundElem"].value("duration", 0), 3);
}

TEST_F(AttachTest, TheCameraResultGoesIntoThePreviewAndNoCameraSaysSo) {
    ChatPage* page = openReady();
    media::setVideoProber([](QString) -> QCoro::Task<std::optional<media::VideoProbe>> { co_return std::nullopt; });
    // A borrowed pointer: the factory gives the device away in a unique_ptr. It is null until the
    // factory has run, so it is read only once the capture window is up.
    ui::camera::FakeCameraDevice* device = nullptr;
    ui::camera::cameraDeviceFactory() = [&device] {
        auto d = std::make_unique<ui::camera::FakeCameraDevice>();
        device = d.get();
        return d;
    };
    // The same steps as a capture from the chat: take a video, then preview it. A capture without
    // a path ends here with no preview. The page is a parameter for the sake of the coroutine's
    // frame.
    ui::launch(page, [](ChatPage* p) -> QCoro::Task<> {
        auto capturing = ui::attachPickers().capture(p, ui::CameraMode::video);
        const auto path = co_await std::move(capturing);
        if (!path) co_return;
        auto previewing = attachOf(p)._preview({ui::SendItem{*path, ui::SendKind::video, {}, 0}});
        co_await std::move(previewing);
    }(page));
    auto window = [&] { return nav->findChild<ui::camera::CaptureWindow*>(); };
    ASSERT_TRUE(waitUntil([&] { return window() != nullptr; }));
    EXPECT_TRUE(device->videoMode);
    // In video mode the first press starts recording and the second one ends it. The 5000 ms in
    // between show as 0:05.
    window()->shutter();
    EXPECT_TRUE(window()->recording());
    advance(5000);
    EXPECT_EQ(window()->elapsedText(), "0:05");
    window()->shutter();
    ASSERT_TRUE(waitUntil([&] { return preview() != nullptr; }));
    ASSERT_EQ(preview()->items().size(), 1);
    EXPECT_EQ(preview()->items().front().kind, ui::SendKind::video);
    // The item was made with size 0, so the size is read from the recorded file itself.
    EXPECT_TRUE(QFileInfo(preview()->items().front().path).size() > 0);
    ui::closeModal(preview(), std::any{});
    flushDeletes();
    settle();

    // No camera: a message at once, no window.
    ui::camera::cameraDeviceFactory() = [] {
        auto d = std::make_unique<ui::camera::FakeCameraDevice>();
        d->present = false;
        return d;
    };
    // The first window must be gone by now, since the check on window() below would find it too.
    const auto none = await(ui::attachPickers().capture(page, ui::CameraMode::photo));
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(window());
    EXPECT_TRUE(toastShown(i18n::t("camera.none")));
}

TEST_F(AttachTest, ThePlatformCameraOnAMachineWithoutOneAnswersAtOnce) {
    if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    ChatPage* page = openReady();
    // Uses the Qt camera in place of the fake one. The outcome has to match the fake with present
    // set to false: no path, no window and the same message.
    camera_qt::installQtCamera();
    const auto none = await(ui::attachPickers().capture(page, ui::CameraMode::video), 2000);
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(nav->findChild<ui::camera::CaptureWindow*>());
    EXPECT_TRUE(toastShown(i18n::t("camera.none")));
}

TEST_F(AttachTest, AContactCardGoesToThePickedFriend) {
    ChatPage* page = openReady();
    // Carol is the only friend, so row 0 of the picker is hers.
    ASSERT_EQ(stub().seed({{"friends", Json::array({Json{{"friendUserID", "carol"},
                                                         {"userID", "carol"},
                                                         {"nickname", "Carol"}}})}}),
              "");
    ui::launch(page, attachOf(page)._attachKind("contact"));
    // The sheet can exist before its items do, so the wait covers the sheet, the item list and its
    // one entry.
    ASSERT_TRUE(waitUntil([&] {
        auto* sheet = nav->findChild<ui::pickers::PickerSheet*>("pickerSheet");
        return sheet && sheet->items() && sheet->items()->size() == 1;
    }));
    // Emitting the signal has the effect of choosing the row, without looking for its place on
    // screen.
    emit nav->findChild<ui::pickers::PickerList*>("pickerList")->activated(0);
    ASSERT_TRUE(waitUntil([&] { return !page->messages().empty() && page->messages().back().contentType() == 108; }));
    const Json card = page->messages().back().json()["cardElem"];
    EXPECT_EQ(card.value("userID", std::string()), "carol");
    EXPECT_EQ(card.value("nickname", std::string()), "Carol");
    ASSERT_TRUE(waitUntil([&] { return page->messages().back().status() == imsdk::kMsgSent; }));
}

}  // namespace
}  // namespace fenk::test
