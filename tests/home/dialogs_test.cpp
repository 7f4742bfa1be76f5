// The update dialog and the announcement banner, driven as a user would.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "services/preferences.h"
#include "support/ui_helpers.h"
#include "ui/home/announcement_banner.h"
#include "ui/home/update_dialog.h"
#include "ui/kit/completer.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/kit/page.h"

namespace fenk::ui {
namespace {

// The default size of 52'428'800 bytes is 50 MiB; passing 0 leaves the total unknown. A mandatory
// offer sets the minimum to 2.0.0, above the running 1.9.0; an optional one leaves minVersion at
// its default.
AvailableUpdate offer(bool mandatory, qint64 size = 52'428'800) {
    AvailableUpdate u;
    u.manifest.version = "2.1.0";
    u.manifest.notes = "Faster start-up.\nNew tab bar settings.";
    if (mandatory) u.manifest.minVersion = "2.0.0";
    u.asset.url = "https://updates.zolva.test/Zolva-2.1.0.exe";
    u.asset.size = size;
    u.current = "1.9.0";
    return u;
}

// Stands in for the updater: each download waits until the test answers it.
struct FakeDownload {
    // Set when a download starts, so the test may call it only after the click on updateNow. It
    // takes a fraction: 0.5 means half done.
    std::function<void(double)> progress;
    // Empty until a download gets past the throwText check. Completing it with a text makes the
    // dialog show that text as its error.
    std::optional<Completer<std::optional<QString>>> pending;
    // When set, the next download throws this text instead of waiting for an answer.
    std::optional<std::string> throwText;
    // The returned function keeps a pointer to this object, so the FakeDownload has to outlive the
    // dialog. DialogsTest ensures that by destroying the root in TearDown, while its members still
    // exist.
    UpdateDialog::Download fn() {
        return [this](AvailableUpdate, std::function<void(double)> onProgress)
                   -> QCoro::Task<std::optional<QString>> {
            progress = onProgress;
            // Thrown inside a coroutine, the exception is kept in the task and reaches the dialog
            // when it awaits the result, not when it calls the function.
            if (throwText) throw std::runtime_error(*throwText);
            // A second click on updateNow gets a new completer here, since the earlier one has
            // already been answered.
            pending.emplace();
            // From here on the coroutine uses just its own locals, so resuming it needs neither
            // the lambda object nor its captured pointer.
            QCoro::Task<std::optional<QString>> wait = pending->future();
            std::optional<QString> answer = co_await std::move(wait);
            co_return answer;
        };
    }
};

class DialogsTest : public ::testing::Test {
protected:
    // Preferences are installed before any widget is built, so whatever reads them during
    // construction finds the in-memory store.
    void SetUp() override {
        Preferences::setInstance(&prefs);
        root = std::make_unique<Navigator>();
        root->push(new Page("Home"));
        test::showSized(root.get(), 900, 700);
    }
    // The window goes first and its deferred deletions run while the preferences are still
    // installed. The instance is cleared last because it points at a member that dies with the
    // fixture.
    void TearDown() override {
        root.reset();
        test::flushDeletes();
        Preferences::setInstance(nullptr);
    }
    // False both for a hidden widget and for one that does not exist, so EXPECT_FALSE(shows(...))
    // accepts either.
    bool shows(const char* name) {
        auto* w = test::find(root.get(), name);
        return w && w->isVisible();
    }
    bool modalOpen() { return root->overlay()->hasModal(); }

    MemoryPreferences prefs;
    std::unique_ptr<Navigator> root;
    FakeDownload download;
};

TEST_F(DialogsTest, AMandatoryUpdateCannotBeDismissed) {
    // The task is kept but not awaited: this dialog is expected to stay open to the end of the
    // test, so waiting for its result would not finish.
    auto closed = update_dialog::showUpdateDialog(root->top(), offer(true), download.fn());
    ASSERT_TRUE(modalOpen());
    EXPECT_FALSE(shows("updateSkip"));
    EXPECT_FALSE(shows("updateLater"));
    EXPECT_TRUE(shows("updateUnsupported"));
    test::pressKey(test::find(root.get(), "updateDialog"), Qt::Key_Escape);
    // (5, 5) is next to the corner of the 900 by 700 window, outside the dialog.
    test::clickAt(root.get(), QPoint(5, 5));
    EXPECT_TRUE(modalOpen()) << "neither escape nor a click outside closes it";

    ASSERT_TRUE(test::click(root.get(), "updateNow"));
    // The completed text is the failure reason. The dialog picks it up once its coroutine resumes,
    // hence the event processing before the checks.
    download.pending->complete(QString("Not enough space on the disk"));
    test::processEvents();
    EXPECT_EQ(test::find<QLabel>(root.get(), "updateError")->text(), "Not enough space on the disk");
    EXPECT_TRUE(shows("updateBrowser"));
    EXPECT_FALSE(shows("updateSkip")) << "after a failure only retry and the browser";
    EXPECT_TRUE(test::find(root.get(), "updateNow")->isEnabled());
    EXPECT_TRUE(modalOpen());
}

TEST_F(DialogsTest, AnOptionalUpdateHidesItsChoicesWhileDownloading) {
    // Size 0 means the offer carries no total, which the progress bar has to show as a busy state:
    // Qt draws one when minimum and maximum are both 0.
    auto closed = update_dialog::showUpdateDialog(root->top(), offer(false, 0), download.fn());
    EXPECT_EQ(test::find<QLabel>(root.get(), "updateCurrent")->text(),
              i18n::t("app.updateDialog.currentVersion", {{"current", "1.9.0"}}));
    ASSERT_TRUE(test::click(root.get(), "updateNow"));
    EXPECT_FALSE(shows("updateSkip"));
    EXPECT_FALSE(shows("updateLater"));
    EXPECT_FALSE(test::find(root.get(), "updateNow")->isEnabled());
    auto* bar = test::find<QProgressBar>(root.get(), "updateProgress");
    EXPECT_EQ(bar->maximum(), 0) << "busy until a total is known";
    download.progress(0.5);
    // The bar counts in thousandths, so the fraction 0.5 reads 500.
    EXPECT_EQ(bar->value(), 500);

    // A failed optional update brings back the choices hidden during the download, unlike a
    // mandatory one, which gains just the browser button.
    download.pending->complete(QString("Download failed"));
    test::processEvents();
    EXPECT_TRUE(shows("updateSkip"));
    EXPECT_TRUE(shows("updateLater"));
    EXPECT_FALSE(shows("updateProgress"));

    ASSERT_TRUE(test::click(root.get(), "updateSkip"));
    // Skipping has to close the dialog as well as store the version; the task finishes with the
    // closing.
    test::await(std::move(closed));
    EXPECT_EQ(prefs.getString("skippedVersion"), "2.1.0");
}

TEST_F(DialogsTest, AnExceptionShowsItsFirstLine) {
    // The text is read when the download runs, so it has to be set before the click. Everything
    // after the line break is detail that the user should not see.
    download.throwText = "socket closed\nat reader.cpp:12";
    auto closed = update_dialog::showUpdateDialog(root->top(), offer(false), download.fn());
    ASSERT_TRUE(test::click(root.get(), "updateNow"));
    test::processEvents();
    const QString text = test::find<QLabel>(root.get(), "updateError")->text();
    EXPECT_TRUE(text.contains("socket closed"));
    EXPECT_FALSE(text.contains("reader.cpp"));
}

// Fields are filled by position. The id is repeated in the second one, so id "A" gives
// "Maintenance A"; the third is the text the full view is checked against.
api::Announcement announcement(const QString& id) {
    return {id, "Maintenance " + id, "The service pauses tonight."};
}

// Answers without suspending, with the same announcement on each call; nullopt stands for a server
// that has none.
AnnouncementBanner::Loader serving(std::optional<api::Announcement> a) {
    return [a]() -> QCoro::Task<std::optional<api::Announcement>> { co_return a; };
}

// Closing A stores "A", so a new banner for A stays hidden while B shows. Closing B overwrites the
// stored id, and A appears once more. A list of closed ids would fail the second check of A.
TEST_F(DialogsTest, BannerRemembersOnlyTheLastClosedAnnouncement) {
    // The page owns the banners, so earlier ones live on beside the new one. Events are processed
    // so that the loaded answer has been applied before visibility is checked.
    auto bannerFor = [this](std::optional<api::Announcement> a) {
        auto* banner = new AnnouncementBanner(root->top(), serving(std::move(a)));
        test::processEvents();
        return banner;
    };
    auto* a = bannerFor(announcement("A"));
    EXPECT_TRUE(a->isVisible());
    a->closeBanner();
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(prefs.getString(AnnouncementBanner::kClosedKey), "A");
    EXPECT_FALSE(bannerFor(announcement("A"))->isVisible()) << "closed stays closed";
    auto* b = bannerFor(announcement("B"));
    EXPECT_TRUE(b->isVisible()) << "a new id shows again";
    b->closeBanner();
    EXPECT_TRUE(bannerFor(announcement("A"))->isVisible()) << "only the last closed id is kept";
    EXPECT_FALSE(bannerFor(std::nullopt)->isVisible());
}

// Reading the full text is not the same as closing: the OK button removes the modal but leaves the
// banner in place.
TEST_F(DialogsTest, BannerOpensTheWholeTextWithoutClosing) {
    auto* banner = new AnnouncementBanner(root->top(), serving(announcement("C")));
    root->top()->layout()->addWidget(banner);
    test::processEvents();
    banner->openFull();
    test::processEvents();
    EXPECT_TRUE(modalOpen());
    EXPECT_EQ(test::find<QLabel>(root.get(), "announcementBody")->text(),
              "The service pauses tonight.");
    ASSERT_TRUE(test::click(root.get(), "announcementOk"));
    EXPECT_FALSE(modalOpen());
    EXPECT_TRUE(banner->isVisible());
}

}  // namespace
}  // namespace fenk::ui
