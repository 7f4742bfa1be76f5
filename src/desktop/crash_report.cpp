#include "desktop/crash_report.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include "api/http_client.h"
#include "api/origin.h"
#include "util/json.h"

namespace fenk::crash_report {

QString runnerDataFolder() {
    const QString profile = qEnvironmentVariable("FENK_PROFILE_DIR");
    if (!profile.isEmpty()) return QDir(profile).filePath("Fenk");
#ifdef Q_OS_WIN
    return QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath("Fenk");
#else
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty()) return QDir(xdg).filePath("Fenk");
    return QDir::home().filePath(".local/share/Fenk");
#endif
}

QString tailOf(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars) return text;
    qsizetype start = text.size() - maxChars;
    // Cutting between the halves of a surrogate pair would leave half a character.
    if (text.at(start).isLowSurrogate()) ++start;
    return text.mid(start);
}

QCoro::Task<> sendDesktopReport(QString kind, QString log) {
    Json body = Json::object();
    body["kind"] = sstr(kind);
    body["version"] = FENK_VERSION;
#ifdef Q_OS_WIN
    body["device"] = "windows";
#else
    body["device"] = "linux";
#endif
    body["android"] = sstr(QSysInfo::prettyProductName());
    body["log"] = sstr(tailOf(log, kMaxLogChars));

    api::Request request;
    request.method = "POST";
    request.url = QUrl(api::bizBase() + "/diag/crash");
    request.setHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    auto send = api::sharedClient().send(std::move(request));
    const api::Response response = co_await send;
    if (response.status < 200 || response.status > 299)
        throw std::runtime_error("crash report refused with status " +
                                 std::to_string(response.status));
}

QCoro::Task<> sendPendingCrash() {
    const QString path = QDir(runnerDataFolder()).filePath("pending-crash.txt");
    try {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) co_return;
        const QString log = QString::fromUtf8(file.readAll());
        file.close();
        auto send = sendDesktopReport(kNativeKind, log);
        co_await send;
        QFile::remove(path);
    } catch (...) {
        // Stays on disk and goes with the next start.
    }
}

void markCleanExit() {
    QFile::remove(QDir(runnerDataFolder()).filePath("run.flag"));
}

}  // namespace fenk::crash_report
