// Pictures of the media screens in both appearances, for a look by eye: the
// viewer with navigation, the gallery's grid, the shared media tabs and the
// image editor with marks.
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "engine/fake_clock.h"
#include "im/pipeline/msg_pager.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "support/ui_helpers.h"
#include "ui/fake_video_player.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/media/editor/image_editor.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_viewers.h"
#include "ui/media/viewer_route.h"
#include "ui/shared_media/shared_kind_tab.h"
#include "ui/shared_media/shared_media_page.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::media_pages {
namespace {

// All shapes scale with the size: at 1200 x 800 the disc has its centre at (864, 240) and a radius
// of 96. Derived hues wrap at 360, so hue 325 gives 5 at the bottom of the sky. The hue passed in
// is used as it is and must stay below 360.
QImage scenery(QSize size, int hue) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsl(hue, 150, 170));
    sky.setColorAt(1, QColor::fromHsl((hue + 40) % 360, 120, 90));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 230, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.12, size.height() * 0.12);
    p.setBrush(QColor::fromHsl((hue + 180) % 360, 80, 60));
    p.drawPolygon(QPolygonF({QPointF(0, size.height()), QPointF(size.width() * 0.35, size.height() * 0.45),
                             QPointF(size.width() * 0.7, size.height())}));
    return image;
}

QString mediaShot(const QString& name) {
    return test::shotsDir() + "/" + name + ".png";
}

// Each test runs once per appearance, and the suffix keeps the two sets of pictures from
// overwriting each other.
class MediaShots : public ::testing::TestWithParam<Brightness> {
protected:
    void SetUp() override {
        // Language and theme are set before any widget is built, so the first page already has the
        // English texts and the right colours. Moving the fake clock by the full animation time
        // ends the theme change, which would otherwise be caught halfway.
        test::await(i18n::setLang("en"));
        themes().install();
        themes().setMode(GetParam() == Brightness::Dark ? ThemeMode::Dark : ThemeMode::Light);
        fake.clock.advance(ThemeController::kAnimationMs);
        nav = std::make_unique<Navigator>();
        auto* page = new Page("Bob");
        nav->push(page);
        test::showSized(nav.get(), 1000, 700);
    }
    void TearDown() override {
        // The widgets go first, while the fakes they may use still exist. Theme and language
        // outlive a single test, so they are put back for the tests that follow.
        nav.reset();
        test::flushDeletes();
        themes().setMode(ThemeMode::Light);
        fake.clock.advance(ThemeController::kAnimationMs);
        test::await(i18n::setLang("zh-CN"));
    }
    QString suffix() const { return GetParam() == Brightness::Dark ? "dark" : "light"; }
    // The file lives in the fixture's temporary folder and is gone when the test ends. A second
    // call with the same name replaces the first picture.
    QString picture(const QString& name, QSize size, int hue) {
        const QString path = dir.filePath(name + ".png");
        scenery(size, hue).save(path);
        return path;
    }

    // Members are destroyed in reverse order, so the navigator must stay last: its widgets then go
    // before the folder, the fake player and the clock.
    ScopedFakeClock fake;
    test::ScopedFakeVideo fakeVideo;
    QTemporaryDir dir;
    std::unique_ptr<Navigator> nav;
};

TEST_P(MediaShots, ViewerAndGalleryGrid) {
    QList<MediaItem> items;
    // The hues run from 0 to 325 in steps of 25, so each cell of the grid can be told from the
    // others.
    for (int i = 0; i < 14; ++i) {
        const QString path = picture("p" + QString::number(i), {1200, 800}, i * 25);
        MediaItem item{.id = "m" + QString::number(i), .localPath = path, .thumbPath = path, .size = QSize(1200, 800)};
        // Items 2, 7 and 12 become videos of 65, 70 and 75 seconds, which brings some video cells
        // into the grid. The viewer opens on "m13", a picture.
        if (i % 5 == 2) {
            item.isVideo = true;
            item.duration = 63 + i;
        }
        items.append(item);
    }
    // The loader answers at once with nothing and the start flag, so the gallery stays at 14
    // items. The inner lambda has no captures because its object is gone once the call has
    // returned, while a coroutine may still be running.
    auto* view = new MediaGalleryView(items, "m13", true, [] {
        return [](int) -> QCoro::Task<std::pair<QList<MediaItem>, bool>> {
            co_return std::pair{QList<MediaItem>{}, true};
        }(0);
    });
    im_async::spawn(showMediaViewer(nav.get(), view));
    test::processEvents();
    // The condition is never true, so this always runs events for the full 300 ms.
    test::waitUntil([] { return false; }, 300);  // the worker decodes the picture
    EXPECT_TRUE(test::grabPng(nav.get(), mediaShot("media_viewer_" + suffix())));
    view->openList();
    test::waitUntil([] { return false; }, 400);  // thumbnails decode on workers
    EXPECT_TRUE(test::grabPng(nav.get(), mediaShot("media_gallery_grid_" + suffix())));
}

// A view-once picture: the viewer alone, without the save button.
TEST_P(MediaShots, ViewOnceViewer) {
    // The picture is upright and taller than the 700 pixel window, so the shot also shows how the
    // viewer shrinks it.
    const QString path = picture("once", {900, 1200}, 300);
    im_async::spawn(showMediaViewer(nav.get(), makeImageViewer({.localPath = path, .size = QSizeF(900, 1200),
                                                                .allowSave = false})));
    test::processEvents();
    test::waitUntil([] { return false; }, 300);  // the worker decodes the picture
    EXPECT_TRUE(test::grabPng(nav.get(), mediaShot("media_view_once_" + suffix())));
}

TEST_P(MediaShots, SharedMediaTabs) {
    const QString thumb = picture("thumb", {400, 300}, 200);
    // The second argument is ignored, so a repeated call for a kind brings the same nine messages,
    // one hour apart.
    auto search = [thumb](QString kind, qint64) -> QCoro::Task<MsgPage> {
        MsgPage page;
        for (int n = 1; n <= 9; ++n) {
            Json m = {{"clientMsgID", "s" + std::to_string(n)}, {"sendID", "bob"}, {"seq", n},
                      {"sendTime", 1765700000000 + n * 3600000}};
            if (kind == "media") {
                // Messages 4 and 8 get type 104 and the other seven 102. All nine carry both
                // elements, so the type alone tells them apart.
                m["contentType"] = n % 4 == 0 ? 104 : 102;
                m["pictureElem"] = {{"sourcePicture", {{"url", ""}, {"width", 400}, {"height", 300}}}};
                m["videoElem"] = {{"videoUrl", "https://cdn.example.com/v.mp4"}, {"duration", 20 + n}};
            } else if (kind == "file") {
                m["contentType"] = 105;
                m["fileElem"] = {{"fileName", "Quarterly report " + std::to_string(n) + ".pdf"}, {"fileSize", 183000 * n}};
            } else if (kind == "link") {
                m["contentType"] = 101;
                // Odd numbers are a bare link and even ones have the link inside a sentence, so
                // the tab is shown with both forms.
                m["textElem"] = {{"content", n % 2 ? "https://zolva.example.org/notes/" + std::to_string(n)
                                                   : "Look at this: https://news.example.com/story/" + std::to_string(n) + " — worth a read"}};
            }
            page.messages.append(imsdk::ImMessage(m));
        }
        co_return page;
    };
    auto* shared = new shared_media::SharedMediaPage("si_alice_bob", {}, "bob", "alice", search);
    nav->push(shared);
    test::showSized(nav.get(), 420, 700);
    // The shot has to wait for the page of messages, or it would show an empty tab. The same holds
    // after each change of tab below.
    test::waitUntil([&] { return shared->tab("media")->pager().loaded(); });
    test::processEvents();
    EXPECT_TRUE(test::grabPng(nav.get(), mediaShot("shared_media_" + suffix())));
    shared->select(2);
    test::waitUntil([&] { return shared->tab("link")->pager().loaded(); });
    test::processEvents();
    EXPECT_TRUE(test::grabPng(nav.get(), mediaShot("shared_links_" + suffix())));
    shared->select(1);
    test::waitUntil([&] { return shared->tab("file")->pager().loaded(); });
    test::processEvents();
    EXPECT_TRUE(test::grabPng(nav.get(), mediaShot("shared_files_" + suffix())));
}

TEST_P(MediaShots, ImageEditorWithMarks) {
    QFile f(picture("edit", {1600, 1000}, 30));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The navigator and the bytes are parameters, so they are copied into the coroutine's frame
    // and last as long as the editing does. As captures they would be lost with the lambda at the
    // end of this statement.
    im_async::spawn([](Navigator* nav, QByteArray bytes) -> QCoro::Task<> {
        auto editing = editImage(nav, bytes);
        co_await std::move(editing);
    }(nav.get(), f.readAll()));
    auto* editor = test::find<ImageEditor>(nav.get(), "imageEditor");
    ASSERT_TRUE(editor);
    // The marks below are placed by the picture's rectangle and scale, so the picture has to be
    // ready first.
    test::waitUntil([&] { return editor->ready(); });
    test::processEvents();
    // Turns a point in picture pixels into one in the editor. At a scale of 0.5 and a top left
    // corner of (100, 40), the point (700, 500) becomes (450, 290). Marks thus stay on the same
    // spot of the picture whatever the window size.
    auto at = [&](QPointF p) { return editor->pictureRect().topLeft() + p * editor->scale(); };
    // No tool is chosen before this drag, so the mark is made with the one the editor starts with.
    editor->dragStart(at({150, 150}));
    editor->dragMove(at({700, 500}));
    editor->dragEnd();
    editor->setTool(EditTool::arrow);
    editor->setColour(kEditorColours[3]);
    editor->dragStart(at({1400, 900}));
    editor->dragMove(at({800, 450}));
    editor->dragEnd();
    editor->setTool(EditTool::mosaic);
    editor->dragStart(at({900, 200}));
    // Eleven moves lead from (900, 200) to (1400, 300), so the mosaic follows a slanted path of
    // many points.
    for (int x = 900; x <= 1400; x += 50) editor->dragMove(at({double(x), 200 + (x - 900) / 5.0}));
    editor->dragEnd();
    editor->setTool(EditTool::text);
    editor->setColour(kEditorColours[4]);
    editor->addTextAt(at({160, 620}), "Meet here at 9");
    test::processEvents();
    EXPECT_TRUE(test::grabPng(nav.get(), mediaShot("image_editor_" + suffix())));
    // Ends the editing while the navigator still exists, so the coroutine started above is not
    // left waiting when the fixture is taken down.
    editor->cancel();
    test::processEvents();
}

// The names become part of the test names, so a single appearance can be picked with a filter.
// They have to differ and may hold only characters the test library accepts.
INSTANTIATE_TEST_SUITE_P(Appearances, MediaShots, ::testing::Values(Brightness::Light, Brightness::Dark),
                         [](const auto& info) { return info.param == Brightness::Dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace fenk::ui::media_pages
