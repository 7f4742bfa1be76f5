/*
 * Uploads a picked file and builds the IM element that refers to it. uploadItem() chooses a route
 * by kind; each route checks the size limit first, uploads through the function it was given,
 * checks the address in the reply and puts it into the element, leaving the local path fields
 * empty. A file over its limit, an unreadable image or an unusable reply ends in an exception with
 * text for the user. coreUpload() supplies the upload function that goes through a session's core.
 */
#include "ui/scheduled/schedule_upload.h"

#include "im/session/im.h"
#include "media/media_rules.h"
#include "media/video_probe.h"
#include "services/i18n.h"
#include "ui/composer/attach/drop_files.h"
#include "ui/scheduled/chat_scheduling.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace fenk::ui::scheduled::schedule_upload {

namespace {

// The text is translated when the exception is made, so what() holds the message in the language
// set at that time.
struct ScheduleUploadFailed : std::runtime_error {
    ScheduleUploadFailed() : std::runtime_error(i18n::t("app.settingsTab.uploadFailed").toStdString()) {}
};

std::string schedStd(const QString& s) {
    return s.toStdString();
}

QString scheduleUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Anything that is not a regular file, a missing path included, counts as 0 bytes instead of
// failing.
qint64 scheduleFileBytes(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// checkSize() answers a text only when the file is refused, and that text becomes the exception's
// message.
void refuseScheduleOverLimit(const char* kind, const QString& path) {
    if (const auto tooBig = media::checkSize(QString::fromLatin1(kind), scheduleFileBytes(path)))
        throw std::runtime_error(tooBig->toStdString());
}

// Only the last suffix counts, in lower case: "a.TAR.GZ" gives ".gz" and "README" gives an empty
// string.
QString scheduleExtension(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix.isEmpty() ? QString() : "." + suffix;
}

// Goes by the file name alone and does not read the contents; an unknown extension gives Qt's
// default type, application/octet-stream.
QString scheduleMimeOf(const QString& path) {
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

// The web address in the core's reply: a JSON object, or a JSON text of one.
// Receivers check it again before they load anything from it.
QString scheduleUploadedUrl(const std::string& reply) {
    // Parsing without exceptions turns bad text into a discarded value, which is neither string
    // nor object and so ends in the same failure as a wrong reply.
    Json j = Json::parse(reply, nullptr, false);
    if (j.is_string()) j = Json::parse(j.get<std::string>(), nullptr, false);
    if (!j.is_object()) throw ScheduleUploadFailed();
    auto it = j.find("url");
    if (it == j.end() || !it->is_string()) throw ScheduleUploadFailed();
    const QUrl url(QString::fromStdString(it->get<std::string>()), QUrl::StrictMode);
    // A relative address has no host and is refused here. QUrl lowers the scheme, so "HTTPS"
    // passes as "https".
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "https" && url.scheme() != "http"))
        throw ScheduleUploadFailed();
    return url.toString();
}

// Uploads under a fresh name that keeps the file's extension.
QCoro::Task<QString> uploadScheduledFile(ScheduleUploadFn upload, QString path, QString type) {
    // The same id serves as the upload's id and as the stem of its name, so "photo.PNG" goes up as
    // "scheduled-", a fresh UUID and ".png".
    const QString id = "scheduled-" + scheduleUuid();
    auto sending = upload(schedStd(id), schedStd(path), schedStd(id + scheduleExtension(path)), schedStd(type));
    const std::string reply = co_await std::move(sending);
    co_return scheduleUploadedUrl(reply);
}

// "mov" is the one extension that differs from its type name; for others the extension is used as
// it is, so "clip.mp4" gives "video/mp4".
QString scheduleVideoMime(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == "mov" ? QStringLiteral("video/quicktime") : "video/" + ext;
}

// The strings are taken by value and live in the coroutine's frame through both waits. The session
// is a bare pointer and must outlive the upload.
QCoro::Task<std::string> uploadThroughCore(Im* session, std::string id, std::string path, std::string name,
                                           std::string type) {
    auto ready = session->untilReady();
    co_await std::move(ready);
    auto sending = session->client().uploadFile(id, path, name, type);
    co_return co_await std::move(sending);
}

}  // namespace

QCoro::Task<Json> uploadImageContent(ScheduleUploadFn upload, QString path) {
    refuseScheduleOverLimit("image", path);
    QImageReader reader(path);
    // size() asks for the dimensions without decoding the whole picture. A file that yields none
    // is refused before anything is uploaded.
    const QSize size = reader.size();
    if (!size.isValid()) throw std::runtime_error(i18n::t("app.settingsTab.uploadFailed").toStdString());
    const QString type = scheduleMimeOf(path);
    auto uploading = uploadScheduledFile(upload, path, type);
    const QString url = co_await std::move(uploading);
    const Json picture{{"uuid", schedStd(scheduleUuid())}, {"type", schedStd(type)},     {"size", scheduleFileBytes(path)},
                       {"width", size.width()},        {"height", size.height()}, {"url", schedStd(url)}};
    // Only one upload is made, so the source, big and snapshot pictures all name the same file
    // with the same dimensions.
    co_return Json{{"sourcePath", ""}, {"sourcePicture", picture}, {"bigPicture", picture}, {"snapshotPicture", picture}};
}

// Answers nothing when the probe finds nothing, and does so before any upload, so the caller can
// fall back to a file without sending the video twice. A video over its limit throws instead and
// gets no such fallback.
QCoro::Task<std::optional<Json>> uploadVideoContent(ScheduleUploadFn upload, QString path) {
    refuseScheduleOverLimit("video", path);
    auto probing = media::probeVideo(path);
    const std::optional<media::VideoProbe> probe = co_await std::move(probing);
    if (!probe) co_return std::nullopt;
    // An unreadable thumbnail gives a size of -1 by -1, which the element below raises to 0 by 0.
    const QSize thumbSize = QImageReader(probe->thumbPath).size();
    auto sendingVideo = uploadScheduledFile(upload, path, scheduleVideoMime(path));
    const QString videoUrl = co_await std::move(sendingVideo);
    // Both uploads must succeed: if this one throws, no element is made although the video is
    // already up.
    auto sendingThumb = uploadScheduledFile(upload, probe->thumbPath, QStringLiteral("image/jpeg"));
    const QString thumbUrl = co_await std::move(sendingThumb);
    const QString uuid = scheduleUuid();
    co_return Json{{"videoPath", ""},
                   {"videoUUID", schedStd(uuid)},
                   {"videoUrl", schedStd(videoUrl)},
                   {"videoType", schedStd(scheduleVideoMime(path))},
                   {"videoSize", scheduleFileBytes(path)},
                   {"duration", probe->seconds},
                   {"snapshotPath", ""},
                   {"snapshotUUID", schedStd(uuid + "-snap")},
                   {"snapshotSize", scheduleFileBytes(probe->thumbPath)},
                   {"snapshotUrl", schedStd(thumbUrl)},
                   {"snapshotWidth", std::max(0, thumbSize.width())},
                   {"snapshotHeight", std::max(0, thumbSize.height())}};
}

// name is only what the element shows as the file's name; the upload itself runs under a generated
// one.
QCoro::Task<Json> uploadFileContent(ScheduleUploadFn upload, QString path, QString name) {
    refuseScheduleOverLimit("file", path);
    auto uploading = uploadScheduledFile(upload, path, scheduleMimeOf(path));
    const QString url = co_await std::move(uploading);
    co_return Json{{"filePath", ""},
                   {"uuid", schedStd(scheduleUuid())},
                   {"sourceUrl", schedStd(url)},
                   {"fileName", schedStd(name)},
                   {"fileSize", scheduleFileBytes(path)}};
}

// The image and video cases return from inside the switch. Whatever leaves it by a break is sent
// as a file, with type 105 and the file limit, and that includes a video whose probe found
// nothing.
QCoro::Task<std::pair<qint64, Json>> uploadItem(ScheduleUploadFn upload, ScheduleItem item) {
    // Used on the file route only; without a given name the last segment of the path stands in.
    const QString name = item.name.isEmpty() ? drop_files::lastSegment(item.path) : item.name;
    switch (item.kind) {
    case ScheduleItem::Kind::image: {
        auto uploading = uploadImageContent(upload, item.path);
        Json content = co_await std::move(uploading);
        co_return std::pair<qint64, Json>{102, std::move(content)};
    }
    case ScheduleItem::Kind::video: {
        auto uploading = uploadVideoContent(upload, item.path);
        std::optional<Json> content = co_await std::move(uploading);
        if (content) co_return std::pair<qint64, Json>{104, std::move(*content)};
        break;  // no thumbnail: a file, as sending does
    }
    case ScheduleItem::Kind::file:
        break;
    }
    auto uploading = uploadFileContent(upload, item.path, name);
    Json content = co_await std::move(uploading);
    co_return std::pair<qint64, Json>{105, std::move(content)};
}

// The returned function holds a bare pointer to the session, so neither it nor an upload it
// started may outlive im.
ScheduleUploadFn coreUpload(Im& im) {
    Im* session = &im;
    // The coroutine takes the session as an argument, not from the lambda's
    // captures, so it never reads a copy of the function that is gone.
    return [session](std::string id, std::string path, std::string name, std::string type) {
        return uploadThroughCore(session, std::move(id), std::move(path), std::move(name), std::move(type));
    };
}

}  // namespace fenk::ui::scheduled::schedule_upload
