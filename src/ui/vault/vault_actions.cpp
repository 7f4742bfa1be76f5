// What is done to one vault item: viewing it, saving a decrypted copy, its
// menu and deleting it.
#include "ui/vault/vault_view.h"

#include "api/biz_api.h"
#include "im/vault/vault_file_crypto.h"
#include "im/vault/vault_worker.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/media/media_frame.h"
#include "ui/media/media_save.h"
#include "ui/media/media_viewers.h"
#include "ui/theme/theme_controller.h"
#include "ui/vault/vault_files.h"
#include "ui/vault/vault_temp.h"
#include "ui/widgets/common.h"
#include "ui/widgets/toast_dismiss.h"
#include "util/detach.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::vault {

using i18n::t;
namespace vc = vault_crypto;
using fenk::vault::VaultDecryptException;
using fenk::vault::VaultMeta;

namespace {

// 100 MiB, that is 104,857,600 bytes: the limit openItem() hands to the download of a sealed file.
constexpr qint64 kMaxSealedFile = qint64(100) << 20;

// Carries a text already meant for the user. view() shows the message of such an error, while
// save() answers it with its general failure text.
struct ItemFailure : std::runtime_error {
    explicit ItemFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Gives each call a name of its own, even within one millisecond: at 5 ms the first call yields
// 5000 and the second 5001, because the last number plus one wins over the clock. A clock set back
// cannot repeat a name in the same run either.
QString openedFileName(const QString& ext) {
    static qint64 last = 0;
    last = std::max(QDateTime::currentMSecsSinceEpoch() * 1000, last + 1);
    return QString::number(last) + QLatin1Char('.') + ext;
}

// Created without a parent; the layout of the sheet it is added to takes it over. The object name
// lets the button be found from outside.
QPushButton* sheetRow(const char* name, const QString& text, const QColor& color) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setMinimumHeight(52);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 20px; border: none; color: %1; }")
                         .arg(color.name()));
    return b;
}

}  // namespace

// The item's file decrypted into the vault's temporary folder (owner only);
// its path. The sealed download is checked against the digest in the metadata.
QCoro::Task<QString> VaultView::openItem(api::VaultItem item, std::optional<VaultMeta> meta) {
    // Refuses before anything is fetched if the vault is locked or the address does not pass the
    // media check.
    if (!key_ || !fenk::media::safeMediaUrl(item.blob)) throw ItemFailure(t("vault.decryptFailed"));
    // Kept in the coroutine's frame, because key_ can be cleared by a lock while the download is
    // awaited.
    const fenk::vault::SecretBytes key = *key_;
    auto fetching = fetchToFile(item.blob, kMaxSealedFile);
    const QString sealed = co_await std::move(fetching);
    const QString target = QDir(ensureVaultTempDir()).filePath(openedFileName(vaultExt(meta)));
    // The exception is held back so that the sealed download is removed on success and on failure
    // alike, and is thrown again after that. Callers then still see the original type, which
    // decides their message.
    std::exception_ptr failure;
    try {
        auto opening = vc::openFile(key, sealed, target, meta ? meta->fileSha : QString());
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(sealed);
    if (failure) std::rethrow_exception(failure);
    co_return target;
}

// Reads the metadata, decrypts the file and opens a viewer on it. After each wait it checks again
// whether the view still exists and the vault is still in the same state.
QCoro::Task<> VaultView::view(QString itemID) {
    const auto item = itemOf(itemID);
    if (!item || !key_) co_return;
    Alive alive(this);
    // Comparing this number later reveals a lock during a wait, even if the vault has been
    // unlocked again and key_ is set once more.
    const qint64 gen = generation_;
    common::toast(this, t("vault.loading"));
    try {
        std::optional<VaultMeta> meta;
        // Unreadable metadata does not stop the item from opening: `meta` stays empty, so there is
        // no digest to compare and the file is shown as an image.
        try {
            auto reading = vc::decryptMeta(*key_, item->meta);
            meta = co_await std::move(reading);
        } catch (...) {
        }
        if (!alive || gen != generation_ || !key_) co_return;
        auto opening = openItem(*item, meta);
        const QString path = co_await std::move(opening);
        // Locked meanwhile: no viewer, and the file goes with the folder.
        if (!alive || gen != generation_) {
            QFile::remove(path);
            co_return;
        }
        QWidget* viewer = meta && meta->video()
                              ? static_cast<QWidget*>(media_pages::makeVideoViewer({path, std::nullopt, false, std::nullopt}))
                              : static_cast<QWidget*>(media_pages::makeImageViewer(
                                    {std::nullopt, path, std::nullopt, false, std::nullopt}));
        viewer->setObjectName(QStringLiteral("vault-viewer"));
        common::dismissToast(t("vault.loading"));  // the picture is there: no "Decrypting…" over it
        // Detached so that this coroutine ends now instead of lasting until the viewer is closed.
        fenk::detach(media_pages::showMediaViewer(this, viewer), "vault viewer");
    } catch (const VaultDecryptException&) {
        if (alive) common::toast(this, t("vault.decryptFailed"));
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// Decrypts to a temporary file first and asks for the destination afterwards, so a file that
// cannot be opened is reported before the user picks a place.
QCoro::Task<> VaultView::save(QString itemID) {
    const auto item = itemOf(itemID);
    if (!item || !key_) co_return;
    Alive alive(this);
    const qint64 gen = generation_;
    // Declared outside the try block so that the removal at the end also reaches it after an
    // exception.
    QString opened;
    try {
        std::optional<VaultMeta> meta;
        try {
            auto reading = vc::decryptMeta(*key_, item->meta);
            meta = co_await std::move(reading);
        } catch (...) {
        }
        if (!alive || gen != generation_ || !key_) co_return;
        auto opening = openItem(*item, meta);
        opened = co_await std::move(opening);
        // This early exit passes by the removal at the end and so has to delete the decrypted file
        // itself.
        if (!alive || gen != generation_) {
            QFile::remove(opened);
            co_return;
        }
        // Without a stored name the suggestion is "file." plus the extension derived from the
        // metadata.
        const QString name = meta && !meta->name.isEmpty() ? meta->name : QStringLiteral("file.") + vaultExt(meta);
        auto asking = away(media_pages::savePathChooser()(this, name));
        const std::optional<QString> target = co_await std::move(asking);
        // No target means the dialog was cancelled: nothing is copied and no message appears, but
        // the temporary file is still removed below.
        if (target && alive) {
            const QString from = opened;
            // Copied on a worker to keep the interface responsive. The paths are captured by
            // value, as the job runs outside this coroutine; an empty result means success.
            auto copying = fenk::vault::onWorker([from, to = *target] { return media_pages::copyInChunks(from, to); });
            const QString error = co_await std::move(copying);
            if (!error.isEmpty()) throw ItemFailure(error);
            if (alive) common::toast(this, t("common.saved"));
        }
    } catch (const VaultDecryptException&) {
        if (alive) common::toast(this, t("vault.decryptFailed"));
    } catch (const std::exception&) {
        if (alive) common::toast(this, t("common.saveFailed"));
    }
    // Reached after a finished copy, a cancelled dialog and a failure, so the decrypted copy does
    // not stay behind in any of them.
    if (!opened.isEmpty()) QFile::remove(opened);
}

// Asks first, then deletes on the server, and touches local data last. If the request fails, the
// item stays in the list and the error is shown.
QCoro::Task<> VaultView::remove(QString itemID) {
    Alive alive(this);
    auto asking = common::confirm(this, t("vault.deleteConfirm"), {{}, t("common.delete"), true});
    if (!co_await std::move(asking) || !alive) co_return;
    try {
        auto deleting = env_.biz->deleteVaultItem(itemID);
        co_await std::move(deleting);
        if (!alive) co_return;
        // Matched by id, since the list may have changed while the request was running. Both
        // caches are cleared of the item before refresh() redraws.
        items_.removeIf([&](const api::VaultItem& i) { return i.id == itemID; });
        metaCache_.remove(itemID);
        thumbCache_.remove(itemID);
        refresh();
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// Shows a sheet with two rows and runs the action picked. Each button closes the sheet with a
// word, and that word is the result awaited here.
QCoro::Task<> VaultView::menu(QString itemID) {
    Alive alive(this);
    const Tg& tg = TgX::tg(this);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("vault-menu"));
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 8, 0, 8);
    auto* download = sheetRow("vault-download", t("vault.download"), tg.textMain);
    auto* erase = sheetRow("vault-delete", t("common.delete"), tg.danger);
    col->addWidget(download);
    col->addWidget(erase);
    // The button is also the context object, so the connection ends with it when the sheet is
    // destroyed.
    connect(download, &QPushButton::clicked, download, [download] { closeModal(download, QStringLiteral("save")); });
    connect(erase, &QPushButton::clicked, erase, [erase] { closeModal(erase, QStringLiteral("delete")); });
    auto choosing = showSheet<QString>(this, sheet);
    const std::optional<QString> choice = co_await std::move(choosing);
    // An empty choice means the sheet was dismissed; without this check it would have no word to
    // compare.
    if (!alive || !choice) co_return;
    if (*choice == QLatin1String("save")) {
        auto saving = save(itemID);
        co_await std::move(saving);
    } else {
        // "delete" is the sole other word the sheet returns. remove() still asks for confirmation,
        // so this tap alone deletes nothing.
        auto removing = remove(itemID);
        co_await std::move(removing);
    }
}

}  // namespace fenk::ui::vault
