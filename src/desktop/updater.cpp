/*
 * Carries an update from the manifest to a running installer. check returns an offer;
 * downloadAndInstall fetches it into a ".part" file in up to three attempts, verifies the digest,
 * renames the file to its final name and passes on to install, which starts it and ends the
 * process. The attempts share nothing but that partial file, whose size tells the next one where
 * to resume. Failures of the download or the installer start come back as translated text, with
 * the detail going to report.
 */
#include "desktop/updater.h"

#include <qcoro/qcoronetworkreply.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>

#include "api/errors.h"
#include "api/http_client.h"
#include "desktop/crash_report.h"
#include "desktop/system_bridge.h"
#include "engine/clock.h"
#include "services/i18n.h"
#include "util/app_paths.h"

namespace fenk {
namespace {

// While set, these outrank the environment and the built-in values; nullopt brings the normal
// source back.
std::optional<QUrl> g_originOverride;
std::optional<QString> g_versionOverride;
constexpr int kAttempts = 3;

#ifdef Q_OS_WIN
constexpr bool kCanRunInstaller = true;
constexpr const char* kPlatformFolder = "windows";
constexpr const char* kInstallerSuffix = ".exe";
#else
constexpr bool kCanRunInstaller = false;
constexpr const char* kPlatformFolder = "linux";
constexpr const char* kInstallerSuffix = ".download";
#endif

// Kept apart from the shared client so that these timeouts apply to downloads alone.
api::HttpClient& downloadClient() {
    static api::HttpClient* client = [] {
        auto* c = new api::HttpClient;  // lives for the process, like the shared one
        c->options().connectTimeoutMs = 20'000;
        c->options().receiveTimeoutMs = 60'000;
        return c;
    }();
    return *client;
}

void report(const QString& text) {
    SystemBridge::reportError(text);  // its failure is ignored by design
}

// Why a download attempt failed, for the final answer.
struct Failure {
    enum Kind { Timeout, Status, Other } kind = Other;
    // Set for the Status kind; 0 for the others.
    int status = 0;
    QString text;
};

// Tells a local file problem from a network one: downloadAndInstall gives up on it at once instead
// of trying again.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

qint64 rangeStart(const QByteArray& contentRange) {
    // "bytes 100-199/200"
    const QByteArray value = contentRange.trimmed();
    if (!value.startsWith("bytes ")) return -1;
    bool ok = false;
    const qint64 start = value.mid(6, value.indexOf('-') - 6).toLongLong(&ok);
    return ok ? start : -1;
}

// One attempt: nullopt when the file is complete, else why it failed.
QCoro::Task<std::optional<Failure>> attempt(QString partPath, UpdateAsset asset,
                                            std::function<void(double)> onProgress) {
    QFile part(partPath);
    const qint64 existing = part.exists() ? part.size() : 0;
    // A partial file of full length needs no request; the caller's digest check still judges its
    // content. When the size is unknown (0) the server is asked instead.
    if (asset.size > 0 && existing >= asset.size) co_return std::nullopt;

    api::Request request;
    request.url = QUrl(asset.url);
    request.responseType = api::ResponseType::Bytes;
    if (existing > 0) request.setHeader("Range", "bytes=" + QByteArray::number(existing) + "-");
    auto open = downloadClient().open(std::move(request));
    QNetworkReply* reply = co_await open;
    // Frees the reply on each way out, exceptions included. deleteLater is used because the
    // coroutine may be resumed from one of the reply's own signals, where a direct delete would
    // destroy the sender.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });

    bool writing = false;
    bool fileFailed = false;
    qint64 received = 0;
    // Bytes in the file before this reply's first one; it stays 0 unless a continuation is
    // accepted.
    qint64 base = 0;
    // For any other status both flags stay false, so the body of an error page is not written into
    // the partial file.
    auto startWriting = [&]() {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Append only to a 206 that continues the partial file; a 200 restarts it.
        if (status == 206 && existing > 0 &&
            rangeStart(reply->rawHeader("Content-Range")) == existing) {
            base = existing;
            writing = part.open(QIODevice::Append);
        } else if (status == 200) {
            base = 0;
            writing = part.open(QIODevice::WriteOnly | QIODevice::Truncate);
        } else {
            return;
        }
        fileFailed = !writing;
    };
    auto onData = [&]() {
        // The file is opened on data rather than up front, so it stays untouched until the status
        // tells whether to append or truncate.
        if (!writing && !fileFailed && part.openMode() == QIODevice::NotOpen) startWriting();
        if (!writing || !reply->isReadable()) return;
        const QByteArray chunk = reply->readAll();
        if (part.write(chunk) != chunk.size()) {
            // Both flags are set before abort, which can emit finished and so resume the waiting
            // coroutine at once.
            fileFailed = true;
            writing = false;
            reply->abort();
            return;
        }
        received += chunk.size();
        // The Content-Length of a 206 covers only the remainder: with 400 bytes on disk and 600 to
        // come the total is 1000, and after the first 100 the progress is 0.5.
        const qint64 total =
            asset.size > 0
                ? asset.size
                : reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() + base;
        if (total > 0 && onProgress) onProgress(double(received + base) / double(total));
    };
    auto conn = QObject::connect(reply, &QNetworkReply::readyRead, reply, onData);
    if (!reply->isFinished()) co_await reply;
    QObject::disconnect(conn);
    onData();  // what arrived with the last signal
    part.close();
    // Must come before the transport check: the abort after a short write also looks like a
    // transport error, which would be retried as a network fault.
    if (fileFailed) throw FileError(part.errorString().toStdString());

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (auto failure = api::HttpClient::transportError(reply)) {
        co_return Failure{failure->isTimeout() ? Failure::Timeout : Failure::Other, 0,
                          failure->text()};
    }
    // base equals a non-zero existing only once startWriting has accepted the range, so a 206 that
    // starts elsewhere is not taken for a complete file.
    const bool continued = status == 206 && base == existing && existing > 0;
    if (status == 200 || continued) co_return std::nullopt;
    // 416, or a range reply that does not continue the file: start over next time.
    if (status == 416 || status == 206) QFile::remove(partPath);
    // After other statuses, such as 503, the partial file stays and the next attempt resumes from
    // it.
    co_return Failure{Failure::Status, status, QString("HTTP %1").arg(status)};
}

}  // namespace

QUrl Updater::updateOrigin() {
    if (g_originOverride) return *g_originOverride;
    const QString env = qEnvironmentVariable("FENK_UPDATE_ORIGIN");
    return QUrl(env.isEmpty() ? QString("https://update.zolva.app") : env);
}

void Updater::setUpdateOrigin(std::optional<QUrl> origin) {
    g_originOverride = std::move(origin);
}

QString Updater::manifestAddress() {
    // Stripping the slash leaves exactly one before the folder, whether or not the origin was
    // given with one.
    return updateOrigin().toString(QUrl::StripTrailingSlash) + "/" + kPlatformFolder +
           "/latest.json";
}

QString Updater::currentVersion() {
    return g_versionOverride.value_or(QString(FENK_VERSION));
}
void Updater::setCurrentVersionForTests(std::optional<QString> v) {
    g_versionOverride = std::move(v);
}

QString Updater::updatesFolder() {
    const QString dir = QDir(paths::tempDir()).filePath("updates");
    // Does nothing when the folder exists, so each caller can rely on the path without creating it
    // first.
    QDir().mkpath(dir);
    return dir;
}

// The version in the name lets a later call find the finished download of the same version again.
QString Updater::installerPath(const QString& version) {
    return QDir(updatesFolder()).filePath("tavro-" + version + kInstallerSuffix);
}

QCoro::Task<std::optional<AvailableUpdate>> Updater::check(bool manual, QString skipped) {
    auto fetch = [](QString address) -> QCoro::Task<std::optional<QString>> {
        api::Request r;
        r.url = QUrl(address);
        // Asks caches on the way to revalidate, so that a newly published manifest is seen.
        r.setHeader("Cache-Control", "no-cache");
        r.responseType = api::ResponseType::Text;
        r.sendTimeoutMs = 8'000;
        r.receiveTimeoutMs = 8'000;
        r.totalTimeoutMs = 10'000;
        auto send = api::sharedClient().send(std::move(r));
        const api::Response response = co_await send;
        // Thrown so that fetchUpdateManifest counts an error page as a failed fetch and not as a
        // text that did not parse. With a single address the exception leaves check, whose nullopt
        // therefore means that there is nothing to offer.
        if (response.status < 200 || response.status > 299)
            throw api::BizException(response.status, QString("HTTP %1").arg(response.status));
        co_return QString::fromUtf8(response.bytes);
    };
    auto task = updater::fetchUpdateManifest({manifestAddress()}, fetch);
    const std::optional<UpdateManifest> manifest = co_await task;
    if (!manifest) co_return std::nullopt;
    const QString current = currentVersion();
    if (!update_manifest::shouldOffer(*manifest, current, manual, skipped)) co_return std::nullopt;
    const auto asset = manifest->assetFor(SystemBridge::supportedAbis());
    if (!asset) co_return std::nullopt;
    co_return AvailableUpdate{*manifest, *asset, current};
}

QCoro::Task<QString> Updater::downloadAndInstall(AvailableUpdate update,
                                                 std::function<void(double)> onProgress) {
    const QString target = installerPath(update.manifest.version);
    // A download finished earlier is used again, but only after its digest is checked anew.
    if (QFile::exists(target) && update_manifest::fileSha256Matches(target, update.asset.sha256)) {
        auto run = install(update);
        co_return co_await run;
    }
    const QString partPath = target + ".part";
    const QString tag = "update " + update.manifest.version;
    Failure last;
    bool done = false;
    for (int n = 1; n <= kAttempts && !done; ++n) {
        std::optional<Failure> failure;
        try {
            auto task = attempt(partPath, update.asset, onProgress);
            failure = co_await task;
        } catch (const FileError& e) {
            // Another attempt would write to the same disk, so the retries end here.
            report(tag + ": file: " + QString::fromUtf8(e.what()));
            co_return i18n::t("app.updater.diskFull");
        }
        if (!failure) {
            done = true;
            break;
        }
        last = *failure;
        // The wait grows with the attempt number: 2 s after the first, 4 s after the second.
        co_await Clock::I().delay(2'000 * n);
    }
    if (!done) {
        report(tag + ": download: " + last.text);
        if (last.kind == Failure::Timeout) co_return i18n::t("app.updater.timeout");
        if (last.kind == Failure::Status)
            co_return i18n::t("app.updater.badResponse", {{"code", last.status}});
        co_return i18n::t("app.updater.interrupted");
    }
    if (!update_manifest::fileSha256Matches(partPath, update.asset.sha256)) {
        // Left in place, a bad file of full length would be taken as complete by the next attempt,
        // and each later try would fail in the same way.
        QFile::remove(partPath);
        report(tag + ": sha256 mismatch");
        co_return i18n::t("app.updater.shaMismatch");
    }
    // QFile::rename does not overwrite, so an old file of that name has to go first.
    QFile::remove(target);
    QFile::rename(partPath, target);
    auto run = install(update);
    co_return co_await run;
}

QCoro::Task<QString> Updater::install(AvailableUpdate update) {
    const QString target = installerPath(update.manifest.version);
    // A replaced startInstaller counts as able to run, so the steps below also work where the
    // platform has no installer.
    if (!kCanRunInstaller && !startInstaller) {
        // Nothing to run here: the verified download is where the user can take it.
        co_return i18n::t("app.updater.downloadedNoInstaller", {{"path", target}});
    }
    const QStringList args = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                              "/CLOSEAPPLICATIONS"};
    std::optional<QString> error;
    if (startInstaller) {
        // An installer started detached outlives this process, which is about to end.
        error = startInstaller(target, args);
    } else if (!QProcess::startDetached(target, args, updatesFolder())) {
        error = QString("could not start %1").arg(target);
    }
    if (error) {
        report("update " + update.manifest.version + ": run installer: " + *error);
        co_return i18n::t("app.updater.runInstallerFailed");
    }
    // Comes before the exit hook, which may not return.
    crash_report::markCleanExit();
    if (exitProcess)
        exitProcess();
    else
        QCoreApplication::exit(0);
    // QCoreApplication::exit only asks the event loop to stop and then returns, so the task still
    // completes; the empty text means no error.
    co_return QString();
}

}  // namespace fenk
