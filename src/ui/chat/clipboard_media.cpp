/*
 * Turns a message into clipboard content in two stages: a synchronous one picks the local file,
 * the link and the name, and an asynchronous one fetches the file if needed and hands it to the
 * desktop bridge. Pictures take an extra step through PNG conversion, while videos and files are
 * passed on as paths. Failures below the menu action travel as exceptions, which that action turns
 * into a toast. The source is copied out of the message before the first wait, so later changes to
 * the message list do not affect a running copy.
 */
#include "ui/chat/clipboard_media.h"

#include "desktop/desktop_bridge.h"
#include "imsdk/im_types.h"
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace fenk::ui::chat::clipboard_media {

namespace {

constexpr int kCopySlowMs = 600;

// A missing key or a value that is not a string gives an empty string; calling get on another JSON
// type would throw.
QString copyElemText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<QString> copyLink(const QString& link) {
    return link.isEmpty() ? std::nullopt : media::safeMediaUrl(link);
}

// A video's download name: the last segment of its address or path.
QString videoSaveName(const QString& addressOrPath) {
    // Taking the path of an absolute address drops its query, so it cannot end up in the file
    // name. A path of /v/clip gives "clip", which has no suffix and becomes "clip.mp4"; clip.mov
    // stays as it is.
    const QString path = QUrl(addressOrPath).isRelative() ? addressOrPath : QUrl(addressOrPath).path();
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) return QStringLiteral("video.mp4");
    return QFileInfo(name).suffix().isEmpty() ? name + ".mp4" : name;
}

// Runs on a worker thread, so it touches only its own bytes and reports failure as an empty
// result. The reader opens the input buffer itself; the output buffer has to be opened here.
std::optional<QByteArray> encodePng(const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    QImageReader reader(&in);
    QImage frame = reader.read();  // the first frame
    if (frame.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!frame.save(&out, "PNG") || png.isEmpty()) return std::nullopt;
    return png;
}

}  // namespace

std::optional<CopySource> copySource(const imsdk::ImMessage& m, const QString& me) {
    CopySource s;
    switch (m.contentType()) {
    case 102: {  // picture
        const Json pic = m.pictureElem();
        s.isImage = true;
        s.localPath = rows::localPath(m, copyElemText(pic, "sourcePath"), me);
        // The full-size picture only: source, then big; never the thumbnail.
        s.url = rows::pictureUrl(m, true);
        s.name = QStringLiteral("image");
        break;
    }
    case 104: {  // video
        const Json v = m.videoElem();
        s.localPath = rows::localPath(m, copyElemText(v, "videoPath"), me);
        s.url = copyLink(copyElemText(v, "videoUrl"));
        // An accepted link names the file; without one the name comes from the sender's path.
        s.name = videoSaveName(s.url ? *s.url : copyElemText(v, "videoPath"));
        break;
    }
    case 105: {  // file
        const Json f = m.fileElem();
        s.localPath = rows::localPath(m, copyElemText(f, "filePath"), me);
        s.url = copyLink(copyElemText(f, "sourceUrl"));
        const QString name = copyElemText(f, "fileName");
        s.name = name.isEmpty() ? QStringLiteral("file") : name;
        break;
    }
    default:
        return std::nullopt;
    }
    // A link that was turned down counts as no link, so a message without a local file then has
    // nothing to copy.
    if (!s.localPath && !s.url) return std::nullopt;
    return s;
}

std::optional<CopySource> copySourceOf(const imsdk::ImMessage& m, bool mine) {
    // Passing the message's own sender as the user makes it count as mine; an empty user stands
    // for somebody else's message.
    return copySource(m, mine ? QString::fromStdString(m.sendID()) : QString());
}

bool isPng(const QByteArray& bytes) {
    static const char kSignature[] = {char(137), 'P', 'N', 'G', '\r', '\n', char(26), '\n'};
    // The size is checked first because the comparison reads eight bytes from the start of the
    // data.
    return bytes.size() >= 8 && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

QCoro::Task<QByteArray> pngOf(QByteArray bytes) {
    if (isPng(bytes)) co_return bytes;
    // Bound to a local first: GCC 12 mishandles temporaries inside a co_await expression.
    auto job = QtConcurrent::run([bytes] { return encodePng(bytes); });
    const std::optional<QByteArray> png = co_await job;
    // The worker returns an empty result instead of throwing; it becomes an exception here, in the
    // awaiting coroutine.
    if (!png) throw CopyError("png");
    co_return *png;
}

QCoro::Task<> copyMedia(CopySource source) {
    QString path = source.localPath.value_or(QString());
    // A local path wins over the link, so nothing is downloaded when both are set.
    if (path.isEmpty()) {
        if (!source.url) throw CopyError("no source");
        auto downloading = media::cachedDownload(*source.url, source.name);
        path = co_await std::move(downloading);
    }
    bool done = false;
    if (source.isImage) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw CopyError("unreadable file");
        // Checked before reading, so an oversized picture is never loaded into memory. Exactly 64
        // MiB still passes.
        if (file.size() > kMaxPictureBytes) throw CopyError("picture too large");
        const QByteArray bytes = file.readAll();
        auto converting = pngOf(bytes);
        QByteArray png = co_await std::move(converting);
        auto setting = DesktopBridge::setClipboardImage(std::move(png));
        done = co_await std::move(setting);
    } else {
        auto setting = DesktopBridge::setClipboardFiles({path});
        done = co_await std::move(setting);
    }
    // A refusal by the bridge becomes an exception too, leaving callers a single failure path.
    if (!done) throw CopyError("clipboard");
}

QCoro::Task<> copyMessageMediaToClipboard(ChatPage* page, QString clientMsgID) {
    QPointer<ChatPage> guarded(page);
    std::optional<CopySource> source;
    const std::string id = clientMsgID.toStdString();
    for (const auto& m : page->messages())
        if (m.clientMsgID() == id) source = copySource(m, page->who().me);
    // Ends without a toast when the message is no longer loaded or has nothing to copy.
    if (!source) co_return;
    auto finished = std::make_shared<bool>(false);
    // Slow copies (a download, a large picture) say that they are under way.
    Clock::I().singleShot(kCopySlowMs, page, [guarded, finished] {
        if (!*finished && guarded && isOpen(guarded)) common::toast(guarded, i18n::t("chat.copyPreparing"));
    });
    QString failure;
    try {
        auto copying = copyMedia(*source);
        co_await std::move(copying);
    } catch (...) {
        failure = common::errText(std::current_exception());
    }
    *finished = true;
    // The page may have closed or been destroyed during the copy, in which case the outcome is not
    // shown.
    if (!guarded || !isOpen(guarded)) co_return;
    common::toast(guarded, failure.isEmpty() ? i18n::t("common.copied")
                                             : i18n::t("chat.copyFailed", {{"err", failure}}));
}

}  // namespace fenk::ui::chat::clipboard_media
