/*
 * Holds the media of a moment being written: takes files from the camera, the picker or the
 * clipboard, adds them as items and uploads each one. Both add and paste end in addPicture or
 * addVideo, which append the item, announce it and start upload without waiting for it. Items are
 * found again by key, since indexes shift when one is removed. The coroutines can outlive this
 * object, so after a wait they check a QPointer before touching members.
 */
#include "ui/moments/compose_media.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include "im/session/im.h"
#include "media/media_rules.h"
#include "media/temp_path.h"
#include "media/video_probe.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/moments/moment_upload.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

// url and thumb are filled in when the upload succeeds, so convert an item only after that.
fenk::moments::MomentMedia ComposeItem::media() const {
    fenk::moments::MomentMedia m;
    m.type = video ? QStringLiteral("video") : QStringLiteral("img");
    m.url = url;
    m.thumb = thumb;
    m.w = w;
    m.h = h;
    m.dur = dur;
    return m;
}

ComposeMedia::ComposeMedia(QWidget* context) : QObject(context), context_(context) {}

ComposeMedia::~ComposeMedia() {
    // Temporary files stay until the whole draft goes, even if their item was removed earlier.
    for (const QString& path : temps_) QFile::remove(path);
}

// Judges by the file extension alone, in either case: "clip.MOV" is a video, whatever the file
// holds.
bool ComposeMedia::isVideoPath(const QString& path) {
    static const QStringList videos = {"mp4", "mov", "3gp", "mkv", "webm", "avi", "m4v"};
    return videos.contains(QFileInfo(path).suffix().toLower());
}

bool ComposeMedia::hasVideo() const {
    return std::any_of(items_.begin(), items_.end(), [](const ComposeItem& i) { return i.video; });
}

bool ComposeMedia::uploading() const {
    return std::any_of(items_.begin(), items_.end(), [](const ComposeItem& i) { return i.uploading; });
}

int ComposeMedia::indexOf(int key) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].key == key) return i;
    return -1;
}

void ComposeMedia::removeAt(int index) {
    if (index < 0 || index >= items_.size()) return;
    // A running upload is not cancelled; it later finds its key missing and drops the result.
    items_.removeAt(index);
    emit changed();
}

QCoro::Task<> ComposeMedia::add(bool camera) {
    QPointer<ComposeMedia> self(this);
    try {
        if (camera) {
            if (hasVideo() || !attachPickers().capture) co_return;
            CameraMode mode = CameraMode::photo;
            // Video is offered only for an empty draft. With items present the mode stays photo,
            // so the camera cannot mix a video with pictures.
            if (items_.isEmpty()) {
                auto choosing = attach_panel::showCameraChoice(context_);
                const auto chosen = co_await choosing;
                if (!self || !chosen) co_return;
                mode = *chosen;
            }
            auto capturing = attachPickers().capture(context_, mode);
            const auto path = co_await capturing;
            if (!self || !path) co_return;
            auto adding = mode == CameraMode::video ? addVideo(*path) : addPicture(*path);
            co_await std::move(adding);
            co_return;
        }
        if (full() || !attachPickers().pickMedia) co_return;
        const int remaining = kMaxItems - int(items_.size());
        auto picking = attachPickers().pickMedia(context_, remaining);
        const QStringList picked = co_await picking;
        if (!self) co_return;
        QStringList pictures, videos;
        // Pictures win over videos: three pictures and a video add the pictures, with a notice.
        // Two videos alone also give the notice, and the first is added if the draft is empty.
        for (const QString& p : picked) (isVideoPath(p) ? videos : pictures) << p;
        if (!videos.isEmpty() && (!pictures.isEmpty() || videos.size() > 1))
            common::toast(context_, i18n::t("app.moments.composePage.videoSolo"));
        if (!videos.isEmpty() && pictures.isEmpty()) {
            if (items_.isEmpty()) {
                auto adding = addVideo(videos.first());
                co_await std::move(adding);
            }
            co_return;
        }
        // The picker was told the limit, but its result is cut to it here as well.
        for (const QString& p : pictures.mid(0, remaining)) {
            auto adding = addPicture(p);
            co_await std::move(adding);
            if (!self) co_return;
        }
    } catch (...) {
        if (self && context_)
            common::toast(context_, i18n::t("app.moments.composePage.pickFailed",
                                            {{"err", common::errText(std::current_exception())}}));
    }
}

QCoro::Task<> ComposeMedia::addPicture(QString path) {
    if (const auto refused = media::checkSize("image", QFileInfo(path).size())) {
        common::toast(context_, *refused);
        co_return;
    }
    if (full()) co_return;
    ComposeItem item;
    item.key = ++nextKey_;
    item.path = path;
    // The size from the file's header, without decoding the pixels.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        item.w = size.width();
        item.h = size.height();
    }
    items_ << item;
    emit changed();
    // The task is not awaited, so several pictures upload side by side. The item must already be
    // in items_, because upload looks it up at once.
    upload(item.key);
}

QCoro::Task<> ComposeMedia::addVideo(QString path) {
    QPointer<ComposeMedia> self(this);
    if (const auto refused = media::checkSize("video", QFileInfo(path).size())) {
        common::toast(context_, *refused);
        co_return;
    }
    auto probing = media::probeVideo(path);
    std::optional<media::VideoProbe> probe;
    try {
        // A probe that throws leaves probe empty and ends in the same "unreadable" notice as one
        // without a thumbnail.
        probe = co_await probing;
    } catch (...) {
    }
    if (!self) {
        // With the draft gone, nobody else would remove the thumbnail file the probe wrote.
        if (probe) QFile::remove(probe->thumbPath);
        co_return;
    }
    if (!probe || probe->thumbPath.isEmpty()) {
        common::toast(context_, i18n::t("app.moments.composePage.videoUnreadable"));
        co_return;
    }
    own(probe->thumbPath);
    ComposeItem item;
    item.key = ++nextKey_;
    item.path = path;
    item.video = true;
    item.localThumb = probe->thumbPath;
    item.dur = probe->seconds;
    // The video's dimensions are taken from its thumbnail.
    const QSize size = QImageReader(probe->thumbPath).size();
    if (size.isValid()) {
        item.w = size.width();
        item.h = size.height();
    }
    items_ << item;
    emit changed();
    upload(item.key);
}

QCoro::Task<> ComposeMedia::upload(int key) {
    QPointer<ComposeMedia> self(this);
    const QPointer<QWidget> context = context_;
    // A copy, because items_ may be changed or destroyed while the upload waits. The key must
    // exist at this point, as indexOf gives -1 otherwise.
    const ComposeItem item = items_[indexOf(key)];
    try {
        QString url, thumb;
        if (item.video) {
            // The video and its thumbnail go up at the same time.
            auto video = uploadMomentFile(chats::im(), item.path);
            // Both tasks are created before either is awaited; awaiting the first one earlier
            // would make them run one after the other.
            auto poster = uploadMomentFile(chats::im(), item.localThumb);
            url = co_await std::move(video);
            thumb = co_await std::move(poster);
        } else {
            auto picture = uploadMomentFile(chats::im(), item.path);
            url = co_await std::move(picture);
        }
        if (!self) co_return;
        const int at = indexOf(key);
        if (at < 0) co_return;  // removed meanwhile
        items_[at].url = url;
        items_[at].thumb = thumb;
        items_[at].uploading = false;
        emit changed();
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (self) {
            // A failed item leaves the draft, so no item stays behind without a url.
            const int at = indexOf(key);
            if (at >= 0) removeAt(at);
        }
        if (context)
            common::toast(context, i18n::t(item.video ? "momentCompose.videoUploadFailed" : "momentCompose.imageUploadFailed",
                                           {{"err", err}}));
    }
}

// Returns true when the paste was dealt with, even if only by a notice, and false when the
// clipboard offers no media, so the caller can treat it as something else. The clipboard data is
// read in full before the first wait, as it may change afterwards.
QCoro::Task<bool> ComposeMedia::paste() {
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (!clip) co_return false;
    QStringList pictures, videos;
    int skipped = 0;
    QImage image;
    // Files come before image data: when the clipboard has both, only the files are looked at.
    if (clip->hasUrls()) {
        for (const QUrl& url : clip->urls()) {
            if (!url.isLocalFile()) continue;
            const QString path = url.toLocalFile();
            if (isVideoPath(path))
                videos << path;
            else if (!QImageReader::imageFormat(path).isEmpty())
                pictures << path;
            else
                ++skipped;
        }
    } else if (clip->hasImage()) {
        image = qvariant_cast<QImage>(clip->imageData());
    }
    if (pictures.isEmpty() && videos.isEmpty() && image.isNull()) {
        if (skipped > 0) {
            common::toast(context_, i18n::t("notes.mediaOnly"));
            co_return true;
        }
        co_return false;
    }
    const bool hasPictures = !pictures.isEmpty() || !image.isNull();
    // A video must be alone: one video fits only an empty draft and no pictures beside it, and
    // nothing fits once the draft has a video.
    const bool fits = !hasVideo() && (videos.isEmpty() || (videos.size() == 1 && !hasPictures && items_.isEmpty()));
    if (!fits) {
        common::toast(context_, i18n::t("app.moments.composePage.videoSolo"));
        // Pictures pasted together with a video still go on without it; videos alone, or anything
        // added to a video draft, stop here.
        if (!hasPictures || hasVideo()) co_return true;
    }
    QPointer<ComposeMedia> self(this);
    if (fits && !videos.isEmpty() && !hasPictures) {
        auto adding = addVideo(videos.first());
        co_await std::move(adding);
        co_return true;
    }
    if (!image.isNull()) {
        // Uploads work from a path, so a bare image is first written to a temporary PNG. If saving
        // fails, it is left out.
        const QString path = media::tempPath(QStringLiteral("png"));
        if (image.save(path, "PNG")) {
            own(path);
            pictures.prepend(path);
        }
    }
    const int room = std::max(0, kMaxItems - int(items_.size()));
    for (const QString& p : pictures.mid(0, room)) {
        auto adding = addPicture(p);
        co_await std::move(adding);
        if (!self) co_return true;
    }
    co_return true;
}

}  // namespace fenk::ui::moments

#include "moc_compose_media.cpp"
