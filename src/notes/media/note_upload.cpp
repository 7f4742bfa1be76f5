/*
 * Brings a note's picture or video to the back end and yields its URL. Videos go straight to
 * uploadNoteFile; a picture job first settles where its bytes come from, has them normalised off
 * the calling thread, and passes a short-lived file to the same function. The coroutines take
 * their arguments by value, so these live in the coroutine frame across every suspension. Refusals
 * are thrown as Failure with translated text; the worker's UnsupportedPicture is turned into one
 * by the picture job.
 */
#include "notes/media/note_upload.h"

#include "api/http_client.h"
#include "media/media_rules.h"
#include "media/temp_path.h"
#include "services/i18n.h"
#include "util/json_safe.h"

#include <qcoro/qcorofuture.h>
#include "util/signal_wait.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace fenk::notes::media {

namespace {

// Carries its message as UTF-8, so a handler has to decode what() as UTF-8 to get the translated
// text back.
struct Failure : std::runtime_error {
    explicit Failure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The URL in the IM core's upload reply (an object, or JSON text of one) on our own host.
std::optional<QString> uploadedUrl(const std::string& reply) {
    // Parsing without exceptions: malformed text gives a discarded value, which is not a string
    // and so skips the second parse. A reply that is itself a JSON string is unwrapped once more
    // to reach the object inside.
    Json j = Json::parse(reply, nullptr, false);
    if (j.is_string()) j = Json::parse(jsafe::textOf(j), nullptr, false);
    const Json& url = jsafe::member(j, "url");
    if (!url.is_string()) return std::nullopt;
    return fenk::media::safeMediaUrl(QString::fromStdString(jsafe::textOf(url)));
}

QString extensionOfName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot counts as mp4, since only videos come through here; "a.b.MOV" gives
    // "mov".
    return dot < 0 ? QStringLiteral("mp4") : name.mid(dot + 1).toLower();
}

QString jobFileName(int seq, const QString& extension) {
    // The extension is filled in last, so a percent sign in it cannot be taken for a later
    // placeholder.
    return QStringLiteral("note-%1-%2.%3").arg(QDateTime::currentMSecsSinceEpoch()).arg(seq).arg(extension);
}

}  // namespace

// env is held by value so that its functions outlive the calls being awaited. Exceptions from
// untilReady or uploadFile pass to the caller unchanged.
QCoro::Task<QString> uploadNoteFile(NoteUploadEnv env, QString path, QString mime, QString name) {
    if (env.untilReady) co_await env.untilReady();
    const std::string id = "note-" + std::to_string(QDateTime::currentMSecsSinceEpoch() * 1000);
    const std::string reply =
        co_await env.uploadFile(id, path.toStdString(), name.toStdString(), mime.toStdString());
    const auto url = uploadedUrl(reply);
    if (!url) throw Failure(i18n::t("app.settingsTab.uploadFailed"));
    co_return *url;
}

QCoro::Task<PreparedPicture> preparePictureOffThread(QByteArray bytes) {
    // Exceptions do not cross QtConcurrent's boundary as themselves: the worker answers none.
    QFuture<std::optional<PreparedPicture>> work =
        QtConcurrent::run([bytes = std::move(bytes)]() -> std::optional<PreparedPicture> {
            // Whatever is thrown here, even for lack of memory, becomes nullopt and reaches the
            // awaiting side as UnsupportedPicture.
            try {
                return prepareNoteImage(bytes);
            } catch (...) {
                return std::nullopt;
            }
        });
    auto prepared = co_await std::move(work);
    if (!prepared) throw UnsupportedPicture();
    co_return std::move(*prepared);
}

QCoro::Task<QByteArray> downloadPicture(QString url, qint64 limit) {
    const QUrl target(url);
    const QString scheme = target.scheme().toLower();
    // Any other scheme, such as file:, is refused before a request is made.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw Failure(i18n::t("notes.imageUnsupported"));
    // limit + 1 is the smallest size over the limit, so checkSize supplies the refusal text that
    // belongs to it.
    const QString tooBig = fenk::media::checkSize(QStringLiteral("image"), limit + 1).value_or(QString());
    api::Request request;
    request.url = target;
    request.responseType = api::ResponseType::Bytes;
    request.receiveTimeoutMs = 30'000;
    QPointer<QNetworkReply> reply = co_await api::sharedClient().open(std::move(request));
    if (!reply) throw Failure(i18n::t("app.settingsTab.uploadFailed"));
    QByteArray body;
    // Once set it stays set and turns take into a no-op. It is set before abort(), whose own
    // signals may call take again.
    bool over = false;
    // Drains what has arrived and enforces the limit. With a limit of 100, an announced length of
    // 101 aborts before anything is read; without an announced length, the abort comes once body
    // holds more than 100 bytes. Exactly 100 passes.
    const auto take = [&] {
        if (!reply || over) return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > limit) over = true;
        if (!over) body += reply->readAll();
        if (body.size() > limit) over = true;
        if (over) reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // The headers can arrive before any body data, so an announced length over the limit ends the
    // transfer early.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    // Headers or data may have arrived before the connections were made, and their signals will
    // not come again.
    take();
    // A reply that has already finished, perhaps aborted by the take above, would not emit
    // finished again, and waiting for it would never end.
    if (reply && !reply->isFinished()) co_await fenk::nextSignal(reply.data(), &QNetworkReply::finished);
    // Collects the bytes left after the last readyRead. The reply may also have been destroyed
    // during the wait, hence the null test that follows.
    take();
    if (!reply) throw Failure(i18n::t("app.settingsTab.uploadFailed"));
    // Scheduled before the checks so that each throw below releases the reply too; it stays
    // readable until control returns to the event loop.
    reply->deleteLater();
    // Tested before the transport error, because abort() itself leaves the reply in an error state
    // and would hide the size message.
    if (over) throw Failure(tooBig);
    if (api::HttpClient::transportError(reply) || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400)
        throw Failure(i18n::t("app.settingsTab.uploadFailed"));
    co_return body;
}

QCoro::Task<QString> uploadNoteImageJob(NoteUploadEnv env, NoteImageJob job, std::function<void(double)> progress) {
    (void)progress;  // the IM core reports no upload progress
    // A video is uploaded from its own path and left there; its name only lends the extension.
    if (job.video) {
        co_return co_await uploadNoteFile(env, job.video->path, job.video->mime,
                                          jobFileName(job.seq, extensionOfName(job.video->name)));
    }
    const qint64 limit = fenk::media::uploadLimit(QStringLiteral("image"));
    QByteArray bytes;
    // Bytes already at hand win over source, and source is tried as a data URL before it is
    // fetched. The type a data URL declares is not used: prepareNoteImage determines it from the
    // bytes.
    if (job.bytes) {
        bytes = *job.bytes;
    } else if (auto data = dataUrlImage(job.source)) {
        bytes = std::move(data->bytes);
    } else {
        auto fetching = env.download ? env.download(job.source, limit) : downloadPicture(job.source, limit);
        bytes = co_await std::move(fetching);
    }
    PreparedPicture prepared;
    try {
        prepared = co_await preparePictureOffThread(std::move(bytes));
    } catch (const UnsupportedPicture&) {
        throw Failure(i18n::t("notes.imageUnsupported"));
    }
    // Given bytes and data URLs meet the limit here for the first time, and re-encoding can change
    // the size of a download that passed it.
    if (auto tooBig = fenk::media::checkSize(QStringLiteral("image"), prepared.bytes.size())) throw Failure(*tooBig);
    const QString path = fenk::media::tempPath(prepared.extension);
    {
        // The inner scope closes the file, and so flushes it, before the upload opens it by path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(prepared.bytes) != prepared.bytes.size())
            throw Failure(i18n::t("app.settingsTab.uploadFailed"));
    }
    // The file now holds the picture, so the encoded copy need not stay in memory during the
    // upload.
    prepared.bytes.clear();
    // The failure is kept aside so that the temporary file is removed after success and failure
    // alike, then rethrown unchanged.
    std::exception_ptr failure;
    QString url;
    try {
        url = co_await uploadNoteFile(env, path, prepared.mime, jobFileName(job.seq, prepared.extension));
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(path);
    if (failure) std::rethrow_exception(failure);
    co_return url;
}

}  // namespace fenk::notes::media
