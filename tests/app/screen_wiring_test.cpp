// Screens other areas open through hooks, as start-up wires them: "My QR"
// from the add-friend page, a profile's shared media, and a bot's picture,
// picked and uploaded from a private temporary copy that is removed after.
#include "app/media_wiring.h"
#include "app/people_wiring.h"
#include "app/story_wiring.h"
#include "feed/story_store.h"
#include "im/im_fixture.h"
#include "support/ui_helpers.h"
#include "ui/auth/auth_env.h"
#include "ui/bots/bot_hooks.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chats/chats_env.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/composer/camera/camera_device.h"
#include "ui/me/my_profile_page.h"
#include "ui/me/my_qr_page.h"
#include "ui/profile/profile_hooks.h"
#include "ui/kit/navigator.h"
#include "ui/profile/user_profile_page.h"
#include "ui/shared_media/shared_media_page.h"
#include "ui/stories/editor/editor_canvas.h"
#include "ui/stories/editor/story_editor_page.h"
#include "ui/stories/square_blocks_page.h"
#include "ui/stories/square_side.h"
#include "ui/stories/stories_pull.h"
#include "ui/stories/stories_row.h"
#include "ui/chats/chats_tab.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/moments_tab.h"
#include "ui/moments/timeline_view.h"
#include "ui/stories/story_open.h"
#include "ui/settings/settings_hooks.h"
#include "util/app_paths.h"
#include "util/detach.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace fenk::test {

namespace {

// Start-up's wiring writes to process-wide hooks, so this fixture copies them before each test and
// writes them back after it. Hooks outside this set, such as those for moments, settings and
// stories, are left to the tests that change them.
class ScreenWiringTest : public ImTest {
protected:
    // The copies must be taken before wired() or pickedPicture() runs, as both overwrite hooks.
    void SetUp() override {
        ImTest::SetUp();
        chats_ = ui::chats::hooks();
        profile_ = ui::profile::profileHooks();
        bots_ = ui::bots::botHooks();
        auth_ = ui::auth::hooks();
        info_ = ui::chat::frame::ChatFrame::infoPageHook();
        more_ = ui::chat::frame::ChatFrame::moreActions();
        pickers_ = ui::attachPickers();
        camera_ = ui::camera::cameraDeviceFactory();
    }
    void TearDown() override {
        ui::chats::hooks() = chats_;
        ui::profile::profileHooks() = profile_;
        ui::bots::botHooks() = bots_;
        ui::auth::hooks() = auth_;
        ui::chat::frame::ChatFrame::infoPageHook() = info_;
        ui::chat::frame::ChatFrame::moreActions() = more_;
        ui::attachPickers() = pickers_;
        ui::camera::cameraDeviceFactory() = camera_;
        // wired() gave the chats screens a pointer to this test's Im. It is cleared before the
        // base fixture tears down, so no screen code can reach it afterwards.
        ui::chats::setIm(nullptr);
        ImTest::TearDown();
    }
    // Signed in and wired as start-up does.
    Im& wired() {
        // The account is connected and settled before any wiring, so the hooks are installed over
        // a signed-in Im.
        Im& i = bootWith({account("alice")});
        await(i.connect());
        settle();
        ui::chats::setIm(&i);
        app::wirePeopleScreens();
        app::installMediaScreens(i);
        return i;
    }
    // A large picture the picker hands over.
    QString pickedPicture() {
        // At 1600 pixels wide the picture is well over the 640 that the upload test allows, so
        // passing that check takes a real reduction.
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = pictures_.filePath("big.png");
        image.save(path);
        // The path is captured by value, since this hook outlives the function. A coroutine lambda
        // keeps its captures in the closure and not in its own frame, so the hook must stay in
        // place until the pick has finished.
        ui::auth::hooks().pickPicture = [path](QWidget*) -> QCoro::Task<QString> { co_return path; };
        return path;
    }
    // The file the last upload sent, read from the core's record of the call.
    QString uploadedFile() {
        // Gives an empty string until an upload has been recorded, which lets tests poll it with
        // waitUntil.
        Json calls = stub().calls("upload_file");
        if (!calls.is_array() || calls.empty()) return {};
        Json request = calls.back()["args"]["request"];
        // The request may be recorded as JSON text or as an object. Parsing runs without
        // exceptions: malformed text gives a discarded value, which is not an object, so the
        // result is again an empty string.
        if (request.is_string()) request = Json::parse(request.get<std::string>(), nullptr, false);
        return request.is_object() ? QString::fromStdString(request.value("filePath", "")) : QString();
    }

    // Holds the pictures the tests pick, and is deleted with its contents when the fixture goes.
    QTemporaryDir pictures_;

private:
    ui::chats::ChatsHooks chats_;
    ui::profile::ProfileHooks profile_;
    ui::bots::BotHooks bots_;
    ui::auth::AuthHooks auth_;
    std::function<QWidget*(ui::chat::ChatPage&)> info_;
    QHash<QString, ui::chat::frame::ChatFrame::MoreAction> more_;
    ui::AttachPickers pickers_;
    ui::camera::CameraDeviceFactory camera_;
};

TEST_F(ScreenWiringTest, MyQrAndAProfilesSharedMediaOpenTheirPages) {
    wired();
    std::unique_ptr<QWidget> qr(ui::chats::hooks().pageFor(ui::chats::Screen::myQr, {}));
    EXPECT_NE(qobject_cast<ui::me::MyQrPage*>(qr.get()), nullptr);

    ASSERT_TRUE(ui::profile::profileHooks().sharedMediaPage);
    // The reply is in place before the page exists, so the search is answered whenever the page
    // sends it.
    backend.server.replyJson("GET", "/biz/msgs/search", {{"messages", Json::array()}, {"next", 0}});
    std::unique_ptr<QWidget> shared(ui::profile::profileHooks().sharedMediaPage("si_alice_bob", "bob"));
    ASSERT_NE(qobject_cast<ui::shared_media::SharedMediaPage*>(shared.get()), nullptr);
    showSized(shared.get(), 420, 700);
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : backend.server.requests())
            // The conversation is in the query, not the path.
            if (r.path() == "/biz/msgs/search" && r.query().queryItemValue("conv") == "si_alice_bob") return true;
        return false;
    })) << "the page searches the one-to-one conversation";
}

TEST_F(ScreenWiringTest, ABotsPictureIsUploadedFromAPrivateCopyThatIsRemoved) {
    wired();
    pickedPicture();
    ASSERT_TRUE(ui::bots::botHooks().pickAndUploadPicture) << "set by start-up";
    const std::string url = (backend.base() + "/files/bot.jpg").toStdString();
    // The hold keeps the upload unfinished until release() below. Without it the temporary copy
    // could be gone before the checks on it run.
    stub().script("upload_file", {{"data", Json{{"url", url}}.dump()}, {"hold", true}});
    QWidget context;
    // The task is kept, not awaited, because it cannot finish while the upload is held. The
    // context widget has to live until the await further down.
    auto uploading = ui::bots::botHooks().pickAndUploadPicture(&context);
    // The recorded call is the sign that the copy has been written and handed over.
    ASSERT_TRUE(waitUntil([&] { return !uploadedFile().isEmpty(); }));
    const QFileInfo sent(uploadedFile());
    EXPECT_TRUE(sent.exists()) << "there while the upload runs";
    EXPECT_EQ(sent.absolutePath(), QFileInfo(paths::tempDir()).absoluteFilePath()) << "in the app's private folder";
    // The mask keeps just the group and other bits, so the owner's own permissions do not matter.
    // A result with no bits set means nobody else can read or write the file.
    EXPECT_EQ(sent.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions()) << "readable by its owner only";
    // QImageReader takes the size from the file itself, so this measures what was sent and not the
    // 1600 pixel original.
    EXPECT_LE(QImageReader(sent.absoluteFilePath()).size().width(), 640) << "bounded";
    stub().release("upload_file");
    const auto got = await(std::move(uploading));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->toStdString(), url);
    // The await above covers the whole task, clean-up included, so the file must be gone by now.
    EXPECT_FALSE(QFileInfo::exists(sent.absoluteFilePath())) << "the temporary copy is removed";
    // Looking for the name pattern also catches a copy other than the one that was uploaded.
    EXPECT_TRUE(QDir(paths::tempDir()).entryList({"picture-*"}, QDir::Files).isEmpty());
}

TEST_F(ScreenWiringTest, TheOwnAvatarLeavesNoCopyBehind) {
    Im& im = wired();
    pickedPicture();
    // Other programs may keep files of this name in the shared folder, so the test compares the
    // listing before and after and does not expect an empty one.
    const QStringList before = QDir::temp().entryList({"avatar-*"}, QDir::Files);
    QWidget context;
    // Unlike the bot test, nothing is held here: the call runs to its end, so only what is left
    // afterwards can be checked.
    await(ui::me::changeMyAvatar(&context, im));
    const QString sent = uploadedFile();
    ASSERT_FALSE(sent.isEmpty()) << "uploaded";
    EXPECT_FALSE(QFileInfo::exists(sent)) << "the bounded copy is removed after the upload";
    EXPECT_EQ(QDir::temp().entryList({"avatar-*"}, QDir::Files), before) << "nothing left in the shared temp folder";
    EXPECT_TRUE(QDir(paths::tempDir()).entryList({"picture-*"}, QDir::Files).isEmpty());
}

// The square story viewer, opened as the app opens it, shows the owner's
// profile page from its side column's avatar and plays on after it closes.
TEST_F(ScreenWiringTest, TheSquareStoryAvatarOpensTheOwnersProfilePage) {
    wired();
    ui::Navigator nav;
    showSized(&nav, 420, 760);
    stories::Story story;
    story.id = "sq1";
    story.owner = "bob";
    story.visibility.mode = "square";
    // Detached so that the test can go on and act on the viewer while it is open. The group holds
    // bob's single story, and both indexes are 0, so the viewer starts on that one.
    detach(ui::stories::openStoryViewer(&nav, {stories::StoryGroup{"bob", {story}, true, 0}}, 0, 0,
                                        ui::stories::squareUserSource()),
           "test viewer");
    processEvents();
    auto* viewer = qobject_cast<ui::stories::StoryViewer*>(nav.top());
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->squareMode());
    grabPng(viewer, shotsDir() + "/story_square_side.png");
    // Also detached: the profile page has to be inspected while it is still on the stack.
    detach(viewer->openOwnerProfile(), "test profile");
    processEvents();
    auto* page = qobject_cast<ui::profile::UserProfilePage*>(nav.top());
    ASSERT_NE(page, nullptr) << "the profile page the rest of the app opens";
    nav.pop();
    processEvents();
    // Comparing pointers shows that the same viewer comes back, not a new one built in its place.
    EXPECT_EQ(nav.top(), viewer);
    nav.pop();
    // Popped pages may be deleted later through the event loop, so pending deletions are carried
    // out before the fixture puts the hooks back.
    flushDeletes();
}

// Start-up puts the stories row at the top of the moments timeline (it
// scrolls with the posts) and the pull on the chats tab's list.
TEST_F(ScreenWiringTest, TheMomentsTimelineLeadsWithTheStoriesRowAndTheChatListPulls) {
    // A copy, since auto drops the reference. SetUp does not cover the moments hooks, so they are
    // saved here before wireStoryScreens() changes them.
    const auto moments = ui::moments::momentsHooks();
    wired();
    app::wireStoryScreens();
    {
        // The tab lives in an inner scope so that it is destroyed before the hooks it was built
        // from are restored.
        ui::moments::MomentsTab tab(false);
        showSized(&tab, 420, 360);  // shorter than the cover and the row: it scrolls
        processEvents();
        auto* row = qobject_cast<ui::stories::StoriesRow*>(tab.view()->lead());
        ASSERT_NE(row, nullptr) << "the row is the timeline's lead";
        EXPECT_EQ(tab.view()->headerRows(), 3);
        EXPECT_GT(row->height(), 0) << "always shown in the moments tab, even without friends' stories";
        // The position before scrolling is the base for the check below: after a scroll of 40 the
        // row must lie exactly 40 pixels higher.
        const int top = row->y();
        // A scroll bar clamps its value to its maximum. With less than 40 to scroll, setValue(40)
        // would move the row by less and the comparison would mean nothing.
        ASSERT_GE(tab.view()->verticalScrollBar()->maximum(), 40);
        tab.view()->verticalScrollBar()->setValue(40);
        processEvents();
        EXPECT_EQ(row->y(), top - 40) << "it scrolls with the timeline";
        grabPng(&tab, shotsDir() + "/moments_stories_row.png");
    }
    {
        ui::chats::ChatsTab tab;
        processEvents();
        // Exactly one is expected, so wiring that attached a second pull to the same tab would
        // fail as well.
        EXPECT_EQ(tab.findChildren<ui::stories::StoriesPull*>().size(), 1) << "the chat list pulls the row open";
    }
    ui::moments::momentsHooks() = moments;
    flushDeletes();
}

// A new story as the app starts one: the picked picture opens the editor;
// a text in its dialog, a filter from the strip and a sticker go out as data
// with the picture uploaded unchanged, the story lands in the own stories,
// and the editor closes.
TEST_F(ScreenWiringTest, ANewStoryGoesThroughTheEditorWithItsTextFilterAndSticker) {
    using ui::stories::editor::StoryEditorPage;
    wired();
    app::wireStoryScreens();
    ASSERT_TRUE(ui::stories::storyEditor()) << "set by start-up";
    QImage image(900, 1600, QImage::Format_RGB32);
    image.fill(QColor(240, 160, 60));
    const QString path = pictures_.filePath("story.jpg");
    ASSERT_TRUE(image.save(path));
    const auto savedPicker = ui::stories::storyFilePicker();
    // Replaces the file dialog with a fixed answer. The picker is process-wide, so the saved one
    // is put back at the end.
    ui::stories::storyFilePicker() = [path](QWidget*) { return path; };
    backend.server.replyJson("GET", "/biz/square/me", {{"enabled", true}});
    Json posted;
    // The handler keeps the body as the editor sent it, then answers with a copy that has an id
    // and an owner added. That id, st1, is how the story is recognised in the store later.
    backend.server.on("POST", "/biz/stories", [&posted](const backend::HttpRequest& r) {
        posted = Json::parse(r.body.toStdString(), nullptr, false);
        Json story = posted;
        story["id"] = "st1";
        story["owner"] = "alice";
        return backend::HttpReply::json(story);
    });
    const std::string url = (backend.base() + "/files/story.jpg").toStdString();
    // The upload is answered with this address, and the posted story must carry the same one,
    // which ties the two requests together.
    stub().script("upload_file", {{"data", Json{{"url", url}}.dump()}});

    ui::Navigator nav;
    nav.resize(420, 820);
    // A plain page beneath the editor gives the test something to recognise once the editor has
    // closed.
    auto* root = new ui::Page("root");
    nav.push(root);
    nav.show();
    detach(ui::stories::startNewStory(root), "new story");
    StoryEditorPage* page = nullptr;
    // The editor opens some time after the call, so the assignment is repeated inside the wait
    // until the top page is of the right type.
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<StoryEditorPage*>(nav.top())) != nullptr; }));
    // The picture's size arrives after the page does. Waiting for it here keeps the later edits
    // and the posted width and height from depending on timing.
    ASSERT_TRUE(waitUntil([&] { return page->state().mediaSize.has_value(); }));

    ASSERT_TRUE(click(page, "editor-text"));
    QPlainTextEdit* field = nullptr;
    // The dialog is looked up from the navigator, not from the editor page, and its field may not
    // exist at once.
    ASSERT_TRUE(waitUntil([&] { return (field = find<QPlainTextEdit>(&nav, "editor-text-field")) != nullptr; }));
    // The spaces around the text are deliberate: the posted overlay must read "Hello there"
    // without them.
    field->setPlainText("  Hello there ");
    QWidget* swatches = need(&nav, "editor-swatches");
    // Swatches are 36 pixels wide, so x = 2 * 36 + 18 = 90 is the middle of the third one. The
    // posted colour #FF3B30 confirms the hit.
    QTest::mouseClick(swatches, Qt::LeftButton, {}, QPoint(2 * 36 + 18, 18));  // the red one
    ASSERT_TRUE(click(&nav, "editor-text-done"));
    ASSERT_TRUE(waitUntil([&] { return page->state().overlays.size() == 1; }));

    // The strip begins after a 4 pixel margin and its cells are 56 wide, so x = 4 + 112 + 28 = 144
    // is the middle of the third cell.
    QTest::mouseClick(page->strip(), Qt::LeftButton, {}, QPoint(4 + 2 * 56 + 28, 30));  // "warm"
    EXPECT_EQ(page->state().filterName(), "warm");

    ASSERT_TRUE(click(page, "editor-sticker"));
    QWidget* grid = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (grid = find(&nav, "editor-stickers")) != nullptr; }));
    // The stickers' pictures come from a worker; the grid shows them once they arrive.
    const QRect fire(5 * 48, 2 * 48, 48, 48);  // the 22nd
    // Counts the distinct colours painted in that one cell. An empty cell has few, while a drawn
    // picture with shading and soft edges has many, so the count tells when the picture has
    // arrived.
    const auto colours = [&] {
        const QImage cell = grid->grab().toImage().copy(fire);
        QSet<QRgb> seen;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x) seen.insert(cell.pixel(x, y));
        return seen.size();
    };
    ASSERT_TRUE(waitUntil([&] { return colours() > 20; })) << "the fire sticker's picture";
    QTest::mouseClick(grid, Qt::LeftButton, {}, fire.center());
    // The text became the first overlay and the sticker is the second. The posted list is checked
    // in this order.
    ASSERT_TRUE(waitUntil([&] { return page->state().overlays.size() == 2; }));
    processEvents();
    grabPng(&nav, shotsDir() + "/story_editor_edited.png");

    page->publishButton()->click();
    // The handler fills posted before it replies, so once the editor has closed on success the
    // body is there to inspect.
    ASSERT_TRUE(waitUntil([&] { return nav.top() == root; })) << "closed after publishing";
    ASSERT_TRUE(posted.is_object());
    EXPECT_EQ(posted["media"]["url"], url) << "the picked picture, as it is";
    EXPECT_EQ(posted["media"]["w"], 900);
    EXPECT_EQ(posted["media"]["h"], 1600);
    // Together with the original 900 by 1600 size, this shows that the edits travel beside the
    // picture and that no second image is sent.
    EXPECT_FALSE(posted["media"].contains("thumb"));
    EXPECT_EQ(posted["filter"], "warm");
    ASSERT_EQ(posted["overlays"].size(), 2u);
    EXPECT_EQ(posted["overlays"][0]["text"], "Hello there");
    EXPECT_EQ(posted["overlays"][0]["color"], "#FF3B30");
    EXPECT_EQ(posted["overlays"][1]["kind"], "emoji");
    EXPECT_EQ(posted["overlays"][1]["text"], "🔥");
    EXPECT_EQ(posted["visibility"]["mode"], "public");
    EXPECT_FALSE(posted.contains("music"));
    const auto& mine = stories::storyStore().feed().mine;
    EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), [](const stories::Story& s) { return s.id == "st1"; }));
    // The store is shared by the whole process, so st1 would otherwise still be there for the next
    // test.
    stories::storyStore().clear();
    ui::stories::storyFilePicker() = savedPicker;
    // wireStoryScreens() set this hook and SetUp does not save it, so the test empties it itself.
    ui::stories::storyEditor() = {};
}

// The square blocks page as the privacy page opens it: odd list members are
// skipped, unblocking drops the row after the server took it, and a failed
// load shows the empty list.
TEST_F(ScreenWiringTest, SquareBlocksListAndUnblock) {
    using ui::stories::SquareBlocksPage;
    wired();
    // Taken before the wiring, because the fixture does not save the settings hooks.
    const auto saved = ui::settings::settingsHooks();
    app::wireStoryScreens();
    ASSERT_TRUE(ui::settings::settingsHooks().squareBlocksPage) << "set by start-up";
    // Of the four members two survive. The one without a user and the bare number 7 are dropped,
    // while bob is kept although his time is text. Carol's 12.7 is cut to 12.
    backend.server.replyJson("GET", "/biz/square/blocks",
                             {{"blocks", Json::array({Json{{"user", "bob"}, {"at", "soon"}}, Json{{"at", 5}}, 7,
                                                      Json{{"user", "carol"}, {"at", 12.7}}})}});
    QStringList unblocked;
    // The path is recorded as received, so the test can check which user the request named.
    backend.server.on("DELETE", "/biz/square/blocks/{id}", [&unblocked](const backend::HttpRequest& r) {
        unblocked << r.path();
        return backend::HttpReply::json({{"ok", true}});
    });
    ui::Navigator nav;
    nav.resize(420, 600);
    nav.push(new ui::Page("root"));
    nav.show();
    auto* page = qobject_cast<SquareBlocksPage*>(ui::settings::settingsHooks().squareBlocksPage());
    ASSERT_NE(page, nullptr);
    // The navigator shows the page and the boolean result is not needed, so the task is detached
    // and the test works on the page directly.
    detach(nav.pushFor<bool>(page), "blocks page");
    // blocks() has no value while the list is loading, which keeps "not loaded yet" apart from
    // "loaded and empty".
    ASSERT_TRUE(waitUntil([&] { return page->blocks().has_value(); }));
    ASSERT_EQ(page->blocks()->size(), 2);
    EXPECT_EQ((*page->blocks())[0].at, 0) << "a text time reads as 0";
    EXPECT_EQ((*page->blocks())[1].at, 12);
    processEvents();
    grabPng(&nav, shotsDir() + "/square_blocks.png");
    // Row 0 is bob, the first member that was kept. The click goes to the list widget because the
    // button is an area within it, not a widget of its own.
    QTest::mouseClick(page->list(), Qt::LeftButton, {}, page->unblockRect(0).center());
    // The row goes once the DELETE has been answered, so by then the path has been recorded.
    ASSERT_TRUE(waitUntil([&] { return page->blocks()->size() == 1; }));
    EXPECT_EQ(unblocked, QStringList{"/biz/square/blocks/bob"});
    EXPECT_EQ((*page->blocks())[0].user, "carol");

    // This takes the place of the earlier reply for the same route, so the next page to load gets
    // a 500.
    backend.server.replyJson("GET", "/biz/square/blocks", {{"error", "down"}}, 500);
    auto* failed = qobject_cast<SquareBlocksPage*>(ui::settings::settingsHooks().squareBlocksPage());
    detach(nav.pushFor<bool>(failed), "blocks page");
    // A failed load must still give blocks() a value. If it stayed unset, the page would look as
    // if it were loading for good and this wait would run out.
    ASSERT_TRUE(waitUntil([&] { return failed->blocks().has_value(); }));
    EXPECT_TRUE(failed->blocks()->isEmpty());
    ui::settings::settingsHooks() = saved;
    ui::stories::storyEditor() = {};
}

}  // namespace
}  // namespace fenk::test
