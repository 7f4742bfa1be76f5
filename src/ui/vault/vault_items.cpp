// The unlocked vault's items: listing, adding (sealed off the UI thread and
// uploaded as note media are), the cached metadata and thumbnails of tiles,
// viewing, saving a decrypted copy and deleting. Sealed files travel through
// the vault's temporary folder in chunks; a decrypted file is written there
// only after its tag and its digest checked out.
#include "ui/vault/vault_view.h"

#include "api/biz_api.h"
#include "api/http_client.h"
#include "im/vault/vault_file_crypto.h"
#include "im/vault/vault_worker.h"
#include "media/media_rules.h"
#include "media/video_probe.h"
#include "services/i18n.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/media/media_save.h"
#include "ui/media/media_viewers.h"
#include "ui/vault/vault_files.h"
#include "ui/vault/vault_grid.h"
#include "ui/vault/vault_temp.h"
#include "ui/widgets/common.h"
#include "util/signal_wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QBuffer>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace fenk::ui::vault {

using i18n::t;
namespace vc = vault_crypto;
using fenk::vault::VaultDecryptException;
using fenk::vault::VaultMeta;

namespace {

// 104,857,600 bytes, compared with a file's size after sealing rather than before.
constexpr qint64 kMaxSealed = qint64(100) << 20;
constexpr qint64 kMaxThumbDownload = qint64(2) << 20;
constexpr int kMaxPickedFiles = 100;

struct VaultFailure : std::runtime_error {
    explicit VaultFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// 12 random bytes become 24 hex digits. The name is also sent with the upload, so it carries
// nothing of the original file's name.
QString newSealedName() { return QString::fromLatin1(vc::randomBytes(12).toHex()) + QStringLiteral(".bin"); }

QString vaultTempFile(const QString& name) {
    const QString dir = ensureVaultTempDir();
    // Throwing here means that callers never build a path from an empty folder name, which would
    // point into the working directory.
    if (dir.isEmpty()) throw VaultFailure(t("app.settingsTab.uploadFailed"));
    return QDir(dir).filePath(name);
}

QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    // An unreadable file and an empty one give the same result, so a caller cannot tell them
    // apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A decrypted thumbnail as a picture; a null picture when it cannot be drawn.
QImage thumbImage(const QByteArray& jpeg) {
    QByteArray copy = jpeg;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Sides above 4 * 320 = 1280 are refused from the header, before any pixels are decoded, even
    // though the bytes came out of the vault.
    if (!size.isValid() || size.width() > 4 * kThumbSide || size.height() > 4 * kThumbSide) return {};
    return reader.read();
}

}  // namespace

// Returns a copy, so a coroutine that is given the item is not affected when items_ is replaced
// while it waits.
std::optional<api::VaultItem> VaultView::itemOf(const QString& id) const {
    for (const auto& item : items_)
        if (item.id == id) return item;
    return std::nullopt;
}

QCoro::Task<> VaultView::loadItems() {
    Alive alive(this);
    const qint64 gen = generation_;
    try {
        auto asking = env_.biz->vaultItems();
        auto items = co_await std::move(asking);
        // Besides a closed view, this drops a list that was asked for under an earlier
        // generation_, so it cannot overwrite the items of the current one.
        if (!alive || !unlocked() || gen != generation_) co_return;
        items_ = std::move(items);
        refresh();
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// ---- tiles: cached metadata and thumbnails ----

std::optional<std::optional<VaultMeta>> VaultView::metaOf(const QString& itemID) {
    // The outer optional tells whether an answer is known yet; the inner one is empty when the
    // metadata could not be opened. Painting calls this for each visible tile, so it must return
    // at once.
    if (auto it = metaCache_.constFind(itemID); it != metaCache_.constEnd()) return *it;
    if (!key_) return std::optional<VaultMeta>();
    if (!metaPending_.contains(itemID)) {
        if (auto item = itemOf(itemID)) {
            // Marked before launching, so the many repaints during a load do not start the same
            // one again.
            metaPending_.insert(itemID);
            launch(this, loadMeta(*item, generation_));
        }
    }
    return std::nullopt;
}

std::optional<std::optional<QImage>> VaultView::thumbOf(const QString& itemID) {
    if (auto it = thumbCache_.constFind(itemID); it != thumbCache_.constEnd()) return *it;
    // Without a key the answer is a settled "none" instead of "loading", and it is not cached, so
    // it does not outlast the locked state.
    if (!key_) return std::optional<QImage>();
    if (!thumbPending_.contains(itemID)) {
        if (auto item = itemOf(itemID)) {
            thumbPending_.insert(itemID);
            launch(this, loadThumb(*item, generation_));
        }
    }
    return std::nullopt;
}

// Opens one item's metadata and stores the outcome. The item is taken by value because the
// coroutine outlives the caller's local copy.
QCoro::Task<> VaultView::loadMeta(api::VaultItem item, qint64 gen) {
    Alive alive(this);
    std::optional<VaultMeta> meta;
    try {
        auto opening = vc::decryptMeta(*key_, item.meta);
        meta = co_await std::move(opening);
    } catch (...) {
    }
    if (!alive || gen != generation_) co_return;
    // A failure is stored too, as an empty inner value; otherwise each repaint would try to
    // decrypt the same broken metadata again.
    metaCache_.insert(item.id, meta);
    metaPending_.remove(item.id);
    grid_->viewport()->update();
}

// The metadata is opened first because it holds the digest that the downloaded thumbnail is
// compared with. Any failure on the way, from a missing address to a bad decryption, ends as a
// cached "no thumbnail".
QCoro::Task<> VaultView::loadThumb(api::VaultItem item, qint64 gen) {
    Alive alive(this);
    std::optional<QImage> image;
    try {
        if (!fenk::media::safeMediaUrl(item.thumb)) throw VaultFailure(QStringLiteral("no thumbnail"));
        auto metaOpening = vc::decryptMeta(*key_, item.meta);
        const VaultMeta meta = co_await std::move(metaOpening);
        if (!alive || gen != generation_) co_return;
        auto fetching = fetchToFile(item.thumb, kMaxThumbDownload);
        const QString sealedPath = co_await std::move(fetching);
        const QByteArray sealed = readSmallFile(sealedPath);
        // Removed before the alive test, so a load that is dropped at this point leaves no file
        // behind.
        QFile::remove(sealedPath);
        if (!alive || gen != generation_) co_return;
        // Another item's thumbnail answered for this one.
        if (!meta.thumbSha.isEmpty() && vc::sha256Hex(sealed) != meta.thumbSha) throw VaultDecryptException();
        auto opening = vc::vaultDecrypt(*key_, sealed);
        const QByteArray jpeg = co_await std::move(opening);
        image = thumbImage(jpeg);
    } catch (...) {
        image.reset();
    }
    if (!alive || gen != generation_) co_return;
    thumbCache_.insert(item.id, image);
    thumbPending_.remove(item.id);
    grid_->viewport()->update();
}

// ---- moving sealed bytes ----

QCoro::Task<QString> VaultView::fetchToFile(QString url, qint64 limit) {
    // Streams a download into a new temporary file and returns its path; the caller must delete
    // that file. On a failed or oversized transfer the file is removed here and an exception is
    // thrown.
    const auto safe = fenk::media::safeMediaUrl(url);
    if (!safe) throw VaultFailure(t("vault.decryptFailed"));
    const QString path = vaultTempFile(newSealedName());
    api::Request request;
    request.url = QUrl(*safe);
    request.responseType = api::ResponseType::Bytes;
    // The server gives a vault's files to their owner's token only.
    if (env_.biz && env_.biz->imTokenOf)
        request.setHeader("Authorization", "Bearer " + env_.biz->imTokenOf().toUtf8());
    auto opening = api::sharedClient().open(std::move(request));
    QPointer<QNetworkReply> reply = co_await std::move(opening);
    if (!reply) throw VaultFailure(t("vault.decryptFailed"));
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly)) throw VaultFailure(t("vault.decryptFailed"));
    // Narrowed to the owner before the first byte is written.
    file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Shared pointers, because take is copied into the signal connection: both copies have to work
    // on one counter, one flag and one file.
    auto written = std::make_shared<qint64>(0);
    auto over = std::make_shared<bool>(false);
    // A std::function, not a lambda's own type, as a member of the coroutine's frame.
    const std::function<void()> take = [reply, file, written, over, limit] {
        if (!reply || *over) return;
        const QByteArray chunk = reply->readAll();
        *written += chunk.size();
        // Tested before writing, so the file never grows past the limit. With the thumbnail limit,
        // 2,097,152 bytes pass and one more aborts the transfer.
        if (*written > limit) {
            *over = true;
            reply->abort();
            return;
        }
        file->write(chunk);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // Bytes that arrived before the connection was made may not raise readyRead again, so they are
    // collected by hand.
    take();
    // A reply that has already finished does not send the signal again, and waiting for it would
    // never end.
    if (reply && !reply->isFinished()) co_await fenk::nextSignal(reply.data(), &QNetworkReply::finished);
    take();
    file->close();
    // A reply with an HTTP error status may carry a complete body, so the status is checked
    // besides the transport. An empty body counts as a failure too.
    const bool failed = !reply || *over || api::HttpClient::transportError(reply) ||
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400 || *written == 0;
    if (reply) reply->deleteLater();
    if (failed) {
        QFile::remove(path);
        throw VaultFailure(t("vault.decryptFailed"));
    }
    co_return path;
}

// Sends a sealed file and deletes it whether or not that worked, so the path is unusable
// afterwards. The exception is held until the file is gone and then thrown on to the caller.
QCoro::Task<QString> VaultView::upload(QString sealedPath) {
    const QString name = QFileInfo(sealedPath).fileName();
    std::exception_ptr failure;
    QString url;
    try {
        auto sending = fenk::notes::media::uploadNoteFile(env_.upload, sealedPath, QStringLiteral("application/octet-stream"), name);
        url = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(sealedPath);
    if (failure) std::rethrow_exception(failure);
    co_return url;
}

// ---- adding ----

QCoro::Task<std::optional<QByteArray>> VaultView::videoThumb(QString path) {
    // A missing thumbnail must not stop a video from being added, so each failure in here becomes
    // an empty result instead of an exception.
    try {
        auto probing = fenk::media::probeVideo(path);
        const auto probe = co_await std::move(probing);
        if (!probe || probe->thumbPath.isEmpty()) co_return std::nullopt;
        const QString frame = probe->thumbPath;
        auto scaling = fenk::vault::onWorker([frame] { return vaultImageThumb(frame); });
        const VaultThumb thumb = co_await std::move(scaling);
        // The probe left the frame as an unencrypted picture on disk, so it is deleted as soon as
        // the thumbnail is made.
        QFile::remove(frame);
        co_return thumb.jpeg;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Lets the user pick files, drops those the vault does not take and adds the rest one after
// another. One file's failure is shown and the next is tried; a closed or locked view ends the
// whole run.
QCoro::Task<> VaultView::add() {
    // busyText_ doubles as the sign that a run is in progress, so a second run cannot start until
    // it is cleared.
    if (!busyText_.isEmpty() || !key_) co_return;
    Alive alive(this);
    auto picking = away(attachPickers().pickMedia(this, kMaxPickedFiles));
    QStringList picked = co_await std::move(picking);
    if (!alive) co_return;
    QStringList paths;
    for (const QString& p : picked) {
        if (p.isEmpty() || !QFileInfo(p).isFile()) continue;
        if (vaultTakes(p))
            paths << p;
        else
            common::toast(this, t("vault.notMedia", {{"name", QFileInfo(p).fileName()}}));
    }
    // The key is tested again because the vault may have been locked while the picker was open.
    // The generation is read only after that, so the run belongs to the vault as it is now.
    if (paths.isEmpty() || !key_) co_return;
    const qint64 gen = generation_;
    const std::function<void(int)> progress = [this, total = paths.size()](int done) {
        busyText_ = t("vault.uploading", {{"done", QString::number(done)}, {"total", QString::number(total)}});
        refresh();
    };
    progress(0);
    int done = 0;
    for (const QString& path : paths) {
        if (!alive || !key_ || gen != generation_) break;
        const QFileInfo info(path);
        // The overhead is added first, so a file just under the limit that would exceed it once
        // sealed is refused before any work is done.
        if (info.size() + fenk::vault::kSealOverhead > kMaxSealed) {
            common::toast(this, t("vault.tooBig", {{"name", info.fileName()}}));
            continue;
        }
        try {
            auto adding = addOne(path, gen);
            co_await std::move(adding);
        } catch (const ViewClosed&) {
            // Not an error to report: the run's vault is no longer open, so it stops without a
            // toast.
            co_return;
        } catch (const std::exception& e) {
            if (alive) common::toast(this, t("vault.uploadFailed", {{"err", common::errText(e)}}));
        }
        if (!alive || gen != generation_) co_return;
        progress(++done);
    }
    // After a change of generation, busyText_ no longer belongs to this run and is left alone.
    if (alive && gen == generation_) {
        busyText_.clear();
        refresh();
    }
}

// Adds one file: makes the thumbnail, seals and uploads the file, does the same with the
// thumbnail, then seals the metadata and records the item. The order is forced by the metadata,
// which needs both digests. The record comes last, so an earlier failure leaves no item in the
// list.
QCoro::Task<> VaultView::addOne(QString path, qint64 gen) {
    Alive alive(this);
    const QFileInfo info(path);
    const QString type = vaultMime(path);
    const bool video = type.startsWith(QLatin1String("video/"));
    std::optional<QByteArray> thumb;
    int width = 0, height = 0;
    if (video) {
        auto making = videoThumb(path);
        thumb = co_await std::move(making);
    } else {
        auto making = fenk::vault::onWorker([path] { return vaultImageThumb(path); });
        const VaultThumb made = co_await std::move(making);
        thumb = made.jpeg;
        width = made.width;
        height = made.height;
    }
    // Repeated after the waits because the vault can be locked during any of them, and the next
    // step dereferences key_.
    if (!alive || !key_ || gen != generation_) throw ViewClosed{};

    // The file goes up sealed in chunks on a worker; it is never whole in memory.
    const QString sealedPath = vaultTempFile(newSealedName());
    auto sealing = vc::sealFile(*key_, path, sealedPath);
    const vc::SealedFile sealed = co_await std::move(sealing);
    if (!alive || !key_ || gen != generation_) {
        // upload() would have deleted the sealed file, but it is not reached on this path.
        QFile::remove(sealedPath);
        throw ViewClosed{};
    }
    auto sending = upload(sealedPath);
    const QString blobUrl = co_await std::move(sending);
    if (!alive || !key_ || gen != generation_) throw ViewClosed{};

    QString thumbUrl, thumbSha;
    if (thumb) {
        auto sealingThumb = vc::vaultEncrypt(*key_, *thumb);
        const QByteArray sealedThumb = co_await std::move(sealingThumb);
        if (!alive || !key_ || gen != generation_) throw ViewClosed{};
        // Taken over the sealed bytes, as loadThumb hashes the download before decrypting it.
        thumbSha = vc::sha256Hex(sealedThumb);
        const QString thumbPath = vaultTempFile(newSealedName());
        {
            QFile f(thumbPath);
            // The byte count and the flush are both checked, so a full disk fails here instead of
            // sending a cut-off thumbnail. The inner block closes the file before upload() reads
            // it.
            if (!f.open(QIODevice::WriteOnly) || f.write(sealedThumb) != sealedThumb.size() || !f.flush())
                throw VaultFailure(t("app.settingsTab.uploadFailed"));
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        auto sendingThumb = upload(thumbPath);
        thumbUrl = co_await std::move(sendingThumb);
        if (!alive || !key_ || gen != generation_) throw ViewClosed{};
    }

    // The digests of what went up travel sealed: a server answering another
    // item's file or thumbnail for this one is caught when it is opened.
    const VaultMeta meta{info.fileName(), type, width, height, info.size(), sealed.sha, thumbSha};
    auto encrypting = vc::encryptMeta(*key_, meta);
    const QString metaText = co_await std::move(encrypting);
    if (!alive || !key_ || gen != generation_) throw ViewClosed{};
    auto recording = env_.biz->addVaultItem(blobUrl, metaText, sealed.size, thumbUrl);
    const api::VaultItem item = co_await std::move(recording);
    if (!alive || gen != generation_) throw ViewClosed{};
    // Both caches are filled before the item joins the list, so its first paint finds them and
    // downloads nothing. Without a thumbnail no entry is made, and loadThumb settles it later.
    if (thumb) thumbCache_.insert(item.id, thumbImage(*thumb));
    metaCache_.insert(item.id, meta);
    items_.prepend(item);
    refresh();
}

}  // namespace fenk::ui::vault
