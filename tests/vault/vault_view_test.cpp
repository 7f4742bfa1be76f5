// The vault screen against the local back end: set-up, adding (too big files
// skipped, progress to the end), thumbnails, viewing into the private temporary
// folder, locking (by hand and by the app leaving the screen), unlocking with
// its limit on wrong tries, a password change, a reset, a vault set up on
// another device meanwhile, and a server that swaps items' files.
#include "vault_world.h"

#include "engine/app_lifecycle.h"
#include "engine/fake_clock.h"
#include "im/vault/vault_crypto.h"
#include "services/i18n.h"
#include "ui/kit/completer.h"
#include "ui/media/viewer_route.h"
#include "ui/vault/vault_grid.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace fenk {
namespace {

using test::VaultWorld;
using test::waitUntil;
using ui::vault::VaultView;
using Mode = VaultView::Mode;
using i18n::t;

// Each test opens VaultView in a VaultWorld window, works it mostly through its widgets, and
// compares what the view shows with what the local server stores. The view goes from setup to an
// unlocked grid; locking leads to the unlock form, a reset back to setup. Work runs in coroutines,
// so a step waits on a visible condition or awaits the returned task before the next check. A task
// that needs answers from a dialog is started first, fed through the widgets, and awaited last.
// The mask here must have no bit in common with the permissions of decrypted files.
QFile::Permissions othersCanRead() { return QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther; }

TEST(VaultScreen, SetUpAddViewLockAndUnlock) {
    VaultWorld w;
    VaultView* view = w.open();
    ASSERT_TRUE(waitUntil([&] { return view->mode() == Mode::setup; }));
    EXPECT_FALSE(test::find(&w.window(), "vault-setup")->isEnabled()) << "nothing until the box is ticked";

    const struct {
        const char* pwd;
        const char* again;
        const char* error;
    } refused[] = {{"12345", "12345", "vault.pwdShort"}, {"123456", "123457", "vault.pwdMismatch"}};
    // With the box ticked the button works, so the refusals below come from the passwords and not
    // from a disabled button.
    test::find<QCheckBox>(&w.window(), "vault-understood")->setChecked(true);
    // Each pair breaks one rule: "12345" matches its repeat but is too short, while "123456" is
    // long enough and differs from its repeat.
    for (const auto& c : refused) {
        test::find<QLineEdit>(&w.window(), "vault-pwd")->setText(c.pwd);
        test::find<QLineEdit>(&w.window(), "vault-pwd2")->setText(c.again);
        test::click(&w.window(), "vault-setup");
        EXPECT_EQ(view->formError(), t(c.error));
        EXPECT_EQ(view->mode(), Mode::setup);
    }
    w.setUp(view, "sesame-1");
    const Json& stored = w.storedVault("u_alice");
    EXPECT_EQ(jsafe::integer(jsafe::object(stored, "key"), "iter"), 200000);
    EXPECT_EQ(stored.dump().find("sesame"), std::string::npos) << "the password never leaves the device";

    // Three picked: a picture, one a byte too big (sealed it would pass 100 MiB), and a
    // text named as a picture, which is refused: it would be stored as a photo that never opens.
    QFile big(w.dir.filePath("huge.mp4"));
    // Sealing adds 28 bytes: 104,857,573 + 28 = 104,857,601, one more than 100 MiB. Resizing sets
    // the length without writing the content.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(104'857'573));
    big.close();
    w.picked = {w.picture("wide.png", 800, 600), big.fileName(), w.rawFile("notes.jpg", "not a picture at all")};
    QStringList progress;
    // The signal may come several times with the same text, so only a changed text is recorded.
    QObject::connect(view, &VaultView::stateChanged, view, [&] {
        if (!view->busyText().isEmpty() && (progress.isEmpty() || progress.last() != view->busyText()))
            progress << view->busyText();
    });
    test::click(&w.window(), "vault-add-empty");
    // An empty busy text is also the state before adding starts; the pick count and the item show
    // that the work has really run.
    ASSERT_TRUE(waitUntil([&] { return w.picks == 1 && view->busyText().isEmpty() && view->items().size() == 1; }, 60'000));
    // Three files were picked, yet the total is 2: one refused file is left out of the count, the
    // other still takes a turn. No "2 of 2" appears, as the busy text is cleared at the end.
    EXPECT_EQ(progress, QStringList({t("vault.uploading", {{"done", "0"}, {"total", "2"}}),
                                     t("vault.uploading", {{"done", "1"}, {"total", "2"}})}));
    EXPECT_EQ(w.uploads, 2) << "one file and its thumbnail; the big one and the text never went up";

    // A text file picked alone gets a clear refusal and nothing is stored.
    w.picked = {w.rawFile("notes.txt", "just words")};
    // A refusal leaves no new item to wait for, so the task itself is awaited to know that adding
    // is over.
    test::await(view->add(), 30'000);
    EXPECT_EQ(w.picks, 2);
    EXPECT_TRUE(waitUntil([&] { return w.toast() == t("vault.notMedia", {{"name", "notes.txt"}}); }));
    EXPECT_EQ(view->items().size(), 1);
    EXPECT_EQ(w.uploads, 2);

    const auto items = view->items();
    const auto wide = view->metaOf(items[0].id);
    ASSERT_TRUE(wide && *wide);
    EXPECT_EQ((*wide)->w, 800);
    EXPECT_EQ((*wide)->h, 600);
    // The size kept is that of the picked file, without the 28 bytes sealing adds.
    EXPECT_EQ((*wide)->size, QFileInfo(w.dir.filePath("wide.png")).size());
    const auto thumb = view->thumbOf(items[0].id);
    // Two levels of optional: the outer one is empty until the thumbnail has been dealt with, the
    // inner one when there is no picture to show. Both must be tested before reading the image.
    ASSERT_TRUE(thumb && *thumb);
    // 800 x 600 scaled by 0.4 gives 320 x 240.
    EXPECT_EQ((*thumb)->size(), QSize(320, 240));

    // Viewing writes the decrypted copy into the owner-only folder.
    auto viewing = view->view(items[0].id);
    test::await(std::move(viewing), 30'000);
    const QString folder = ui::vault::vaultTempDir();
    const QStringList opened = w.decryptedFiles();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(".png"));
    QFile copy(QDir(folder).filePath(opened[0])), original(w.dir.filePath("wide.png"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_EQ(QFile::permissions(folder) & othersCanRead(), QFile::Permissions());
    EXPECT_EQ(copy.permissions() & othersCanRead(), QFile::Permissions());
    EXPECT_TRUE(w.shown("vault-viewer"));
    EXPECT_NE(w.toast(), t("vault.loading")) << "the decrypting toast went with the picture's arrival";

    // Locking wipes the key, the list and the folder.
    ui::media_pages::closeViewer(test::find(&w.window(), "vault-viewer"));
    test::click(&w.window(), "vault-lock");
    // Mode and list are checked straight after the click, so locking must clear them at once; only
    // the removal of the folder may take longer.
    EXPECT_EQ(view->mode(), Mode::unlock);
    EXPECT_TRUE(view->items().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(folder); }));

    EXPECT_FALSE(w.unlockWith(view, "sesame-2"));
    // A round has five tries, so the first wrong one leaves 4.
    EXPECT_EQ(view->formError(), t("vault.wrongPwd", {{"n", "4"}}));
    EXPECT_TRUE(w.unlockWith(view, "sesame-1"));
    // The list is fetched again after unlocking, since locking emptied it.
    EXPECT_TRUE(waitUntil([&] { return view->items().size() == 1; }));
}

// The set-up promise shows whole at a phone's width, and a click on its
// words ticks the box as a click on the box does.
TEST(VaultScreen, TheSetUpPromiseWrapsAndItsWordsTickTheBox) {
    VaultWorld w;
    VaultView* view = w.open(QStringLiteral("u_alice"), 360, 700);
    ASSERT_TRUE(waitUntil([&] { return view->mode() == Mode::setup; }));
    auto* words = test::find<QLabel>(&w.window(), "vault-understood-text");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text(), t("vault.setupConfirm"));
    // heightForWidth gives the height the wrapped text needs at this width; a label lower than
    // that would cut off lines.
    EXPECT_LE(words->heightForWidth(words->width()), words->height()) << "every line of it shows";
    // The label's right edge, in the window's coordinates, must not pass the 360-pixel window.
    EXPECT_LE(words->mapTo(&w.window(), QPoint(words->width(), 0)).x(), w.window().width());
    auto* box = test::find<QCheckBox>(&w.window(), "vault-understood");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    ASSERT_TRUE(test::click(&w.window(), "vault-understood-text"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(test::find(&w.window(), "vault-setup")->isEnabled()) << "ticked by its words";
}

TEST(VaultScreen, WrongTriesWaitAMinuteAfterEveryFifth) {
    VaultWorld w;
    VaultView* view = w.open();
    w.setUp(view, "right-pass");
    test::click(&w.window(), "vault-lock");
    // The fake clock must be in place before the first wrong try, so that the start of the wait
    // and the advances below are measured on the same clock.
    ScopedFakeClock fake;
    for (int left : {4, 3, 2, 1}) {
        EXPECT_FALSE(w.unlockWith(view, "wrong-pass"));
        EXPECT_EQ(view->formError(), t("vault.wrongPwd", {{"n", QString::number(left)}}));
    }
    EXPECT_FALSE(w.unlockWith(view, "wrong-pass"));
    EXPECT_EQ(view->formError(), t("vault.tooMany", {{"n", "60"}}));
    // 39.5 of the 60 seconds remain, and the message rounds up to 40.
    fake.clock.advance(20'500);
    EXPECT_FALSE(w.unlockWith(view, "right-pass")) << "inside the wait not even the right password is tried";
    EXPECT_EQ(view->formError(), t("vault.tooMany", {{"n", "40"}}));
    // 20.5 + 39.5 seconds make exactly 60, so the wait is over at the full minute and not only
    // after it.
    fake.clock.advance(39'500);
    // A wrong password goes first because a right one clears the count and would hide whether a
    // new round of five had begun.
    EXPECT_FALSE(w.unlockWith(view, "wrong-pass"));
    EXPECT_EQ(view->formError(), t("vault.wrongPwd", {{"n", "4"}})) << "five more tries after the wait";
    EXPECT_TRUE(w.unlockWith(view, "right-pass"));
    // Unlocking clears the count, so earlier mistakes do not carry over to the next lock.
    EXPECT_EQ(ui::vault::vaultTries().count(), 0);
}

TEST(VaultScreen, OnlyReallyLeavingTheScreenLocks) {
    VaultWorld w;
    VaultView* view = w.open();
    w.setUp(view, "right-pass");
    auto& life = AppLifecycle::I();
    life.overrideState(AppLifecycleState::Inactive);
    EXPECT_TRUE(view->unlocked()) << "losing the focus keeps it open";

    // A system dialog open: going to the background does not lock.
    ui::Completer<QStringList> answer;
    // This picker stays pending until the test completes the answer, which stands for a system
    // dialog still open.
    ui::attachPickers().pickMedia = [&](QWidget*, int) -> QCoro::Task<QStringList> {
        auto waiting = answer.future();
        co_return co_await std::move(waiting);
    };
    test::click(&w.window(), "vault-add-empty");
    // The count is above zero while a picker is open, and leaving the screen does not lock during
    // that time.
    EXPECT_EQ(view->awayCount(), 1);
    life.overrideState(AppLifecycleState::Hidden);
    EXPECT_TRUE(view->unlocked());
    // An empty list is what a cancelled dialog returns, so nothing is added.
    answer.complete({});
    // The count falls only once the coroutine has resumed. Leaving before that would still pass as
    // the dialog's doing and would not lock.
    ASSERT_TRUE(waitUntil([&] { return view->awayCount() == 0; }));
    life.overrideState(AppLifecycleState::Resumed);
    life.overrideState(AppLifecycleState::Paused);
    EXPECT_FALSE(view->unlocked());
    // The lifecycle object is shared by the whole process, so the override is lifted for the tests
    // that follow.
    life.overrideState(std::nullopt);
}

TEST(VaultScreen, PasswordChangeKeepsTheKeyAndResetStartsOver) {
    VaultWorld w;
    VaultView* view = w.open();
    w.setUp(view, "first-pass");
    w.picked = {w.picture("a.png", 200, 100)};
    test::click(&w.window(), "vault-add-empty");
    ASSERT_TRUE(waitUntil([&] { return view->items().size() == 1 && view->busyText().isEmpty(); }, 60'000));

    // The task cannot finish before the dialog is answered, so it is kept and awaited after the
    // last entry. The dialog stays open through both refusals, which makes this one task serve all
    // three entries.
    auto changing = view->changePassword();
    ASSERT_TRUE(waitUntil([&] { return w.shown("vault-old"); }));
    auto fill = [&](const char* old, const char* fresh, const char* again) {
        test::find<QLineEdit>(&w.window(), "vault-old")->setText(old);
        test::find<QLineEdit>(&w.window(), "vault-new")->setText(fresh);
        test::find<QLineEdit>(&w.window(), "vault-new2")->setText(again);
        test::click(&w.window(), "vault-change-ok");
    };
    auto errorLine = [&] { return test::find<QLabel>(&w.window(), "vault-change-error")->text(); };
    fill("first-pass", "12345", "12345");
    // The length is checked without any waiting, whereas a wrong old password shows only after a
    // key has been derived from it.
    EXPECT_EQ(errorLine(), t("vault.pwdShort"));
    fill("wrong-pass", "second-pass", "second-pass");
    ASSERT_TRUE(waitUntil([&] { return errorLine() == t("vault.oldWrong"); }, 30'000));
    fill("first-pass", "second-pass", "second-pass");
    test::await(std::move(changing), 60'000);
    EXPECT_EQ(w.toast(), t("vault.changed"));

    // Another device, still on the old password, unlocks with the new one only.
    VaultView* other = w.open("u_alice");
    ASSERT_TRUE(waitUntil([&] { return other->mode() == Mode::unlock; }));
    // The last argument picks the second window; the first one stays unlocked meanwhile.
    EXPECT_FALSE(w.unlockWith(other, "first-pass", 1));
    EXPECT_TRUE(w.unlockWith(other, "second-pass", 1));
    ASSERT_TRUE(waitUntil([&] { return other->items().size() == 1; }));
    const auto thumb = [&] { return other->thumbOf(other->items()[0].id); };
    EXPECT_TRUE(waitUntil([&] { return thumb().has_value(); }));
    // The change wraps the same vault key under the new password, so items sealed before it need
    // no resealing. At 200 x 100 the picture is below the limit and keeps its size.
    EXPECT_TRUE(thumb() && *thumb() && (*thumb())->size() == QSize(200, 100)) << "the same key opens the old items";

    // Reset from the first window: the word must match once trimmed.
    test::click(&w.window(), "vault-lock");
    auto resetting = view->forgot();
    ASSERT_TRUE(waitUntil([&] { return w.shown("vault-reset-word"); }));
    auto* word = test::find<QLineEdit>(&w.window(), "vault-reset-word");
    // One extra letter keeps the button disabled, while spaces around the word, as entered next,
    // are ignored.
    word->setText(t("vault.resetWord") + "x");
    EXPECT_FALSE(test::find(&w.window(), "vault-reset-ok")->isEnabled());
    word->setText("  " + t("vault.resetWord") + " ");
    ASSERT_TRUE(test::click(&w.window(), "vault-reset-ok"));
    test::await(std::move(resetting), 30'000);
    EXPECT_EQ(view->mode(), Mode::setup);
    // The reset removes the key record on the server as well, and it is this missing key that
    // sends the other window back to set-up.
    EXPECT_TRUE(jsafe::member(w.storedVault("u_alice"), "key").is_null());

    // The other device sees the reset at its next unlock.
    test::click(&w.window(1), "vault-lock");
    EXPECT_FALSE(w.unlockWith(other, "second-pass", 1));
    EXPECT_EQ(other->mode(), Mode::setup);
}

TEST(VaultScreen, SetUpElsewhereMeanwhileBringsTheUnlockForm) {
    VaultWorld w;
    VaultView* first = w.open();
    VaultView* second = w.open();
    w.setUp(first, "from-one");
    // The second window loaded before the first set its password and still offers set-up, so what
    // follows acts on outdated knowledge.
    ASSERT_EQ(second->mode(), Mode::setup);
    test::find<QLineEdit>(&w.window(1), "vault-pwd")->setText("from-two");
    test::find<QLineEdit>(&w.window(1), "vault-pwd2")->setText("from-two");
    test::find<QCheckBox>(&w.window(1), "vault-understood")->setChecked(true);
    test::click(&w.window(1), "vault-setup");
    // The set-up is turned down because a key already exists, and the view moves to the unlock
    // form instead of replacing that key.
    ASSERT_TRUE(waitUntil([&] { return second->mode() == Mode::unlock; }, 60'000));
    EXPECT_FALSE(w.toast(1).isEmpty());
    // Opening with the first password proves that the first window's key record was not
    // overwritten.
    EXPECT_TRUE(w.unlockWith(second, "from-one", 1));
}

TEST(VaultScreen, ASwappedFileOrThumbnailDoesNotOpen) {
    VaultWorld w;
    VaultView* view = w.open();
    w.setUp(view, "right-pass");
    w.picked = {w.picture("one.png", 300, 300), w.picture("two.png", 120, 90)};
    test::click(&w.window(), "vault-add-empty");
    ASSERT_TRUE(waitUntil([&] { return view->items().size() == 2 && view->busyText().isEmpty(); }, 60'000));

    // The server answers each item with the other's file and thumbnail.
    Json& items = w.server.store.edit("vault", "u_alice")["items"];
    ASSERT_EQ(items.size(), 2u);
    // Both files are sealed under the same key, so each still decrypts with a valid tag. What
    // gives the swap away is the digest kept in each item's own sealed metadata, which stays in
    // place.
    std::swap(items[0]["blob"], items[1]["blob"]);
    std::swap(items[0]["thumb"], items[1]["thumb"]);
    // Locking drops the list and thumbnails already decrypted; unlocking then loads the swapped
    // entries from the server.
    test::click(&w.window(), "vault-lock");
    ASSERT_TRUE(w.unlockWith(view, "right-pass"));
    ASSERT_TRUE(waitUntil([&] { return view->items().size() == 2; }));
    const QString id = view->items()[0].id;
    EXPECT_TRUE(waitUntil([&] { return view->thumbOf(id).has_value(); }));
    // The outer optional is set and the inner one empty: the thumbnail was tried and refused, not
    // merely still loading.
    EXPECT_FALSE(*view->thumbOf(id)) << "another item's thumbnail is not shown";
    auto viewing = view->view(id);
    // The task ends normally although opening fails; the failure reaches the user as a toast.
    test::await(std::move(viewing), 30'000);
    EXPECT_EQ(w.toast(), t("vault.decryptFailed"));
    EXPECT_TRUE(w.decryptedFiles().isEmpty()) << "nothing decrypted is left";
    EXPECT_FALSE(w.shown("vault-viewer"));
}

TEST(VaultScreen, SaveAndDeleteFromTheItemMenu) {
    VaultWorld w;
    VaultView* view = w.open();
    w.setUp(view, "right-pass");
    // The name has no extension, so the file is taken for its content and must still be saved
    // under exactly this name.
    w.picked = {w.picture("photo", 64, 48, "JPEG")};
    test::click(&w.window(), "vault-add-empty");
    ASSERT_TRUE(waitUntil([&] { return view->items().size() == 1 && view->busyText().isEmpty(); }, 60'000));
    const QString id = view->items()[0].id;

    // The menu's task runs on until the chosen action is done, so awaiting it below also covers
    // the decrypting and saving.
    auto menu = view->menu(id);
    ASSERT_TRUE(waitUntil([&] { return w.shown("vault-download"); }));
    test::click(&w.window(), "vault-download");
    test::await(std::move(menu), 30'000);
    EXPECT_EQ(w.toast(), t("common.saved"));
    EXPECT_EQ(w.savedName, "photo") << "the picked file's own name";
    QFile saved(w.dir.filePath("saved-photo")), original(w.picked[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    // The saved copy matches byte for byte, so the picture is not encoded anew on its way through
    // the vault.
    EXPECT_EQ(saved.readAll(), original.readAll());
    EXPECT_TRUE(w.decryptedFiles().isEmpty()) << "the copy in the vault's folder went after the save";

    const QString blob = view->items()[0].blob;
    auto removing = view->menu(id);
    ASSERT_TRUE(waitUntil([&] { return w.shown("vault-delete"); }));
    // Choosing delete only opens a confirmation; the item goes after the second click.
    test::click(&w.window(), "vault-delete");
    ASSERT_TRUE(waitUntil([&] { return w.shown("confirmOk"); }));
    test::click(&w.window(), "confirmOk");
    test::await(std::move(removing), 30'000);
    EXPECT_TRUE(view->items().isEmpty());
    // The entry must be gone from the server's list too, or it would come back at the next unlock.
    EXPECT_TRUE(jsafe::list(w.storedVault("u_alice"), "items").empty());
}

}  // namespace
}  // namespace fenk
