#pragma once
// Self-update: fetch and judge the manifest, download the installer with resume
// and retries, verify its SHA-256 and start it. Where the platform has no
// installer to run (Linux), the offer ends at a verified download.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "desktop/update_manifest.h"

namespace fenk {

struct AvailableUpdate {
    UpdateManifest manifest;
    UpdateAsset asset;
    QString current;
    bool mandatory() const { return manifest.mustUpdate(current); }
};

class Updater {
public:
    // The update host: FENK_UPDATE_ORIGIN, else the built-in one; tests override it.
    static QUrl updateOrigin();
    static void setUpdateOrigin(std::optional<QUrl> origin);
    static QString manifestAddress();

    static QString currentVersion();
    static void setCurrentVersionForTests(std::optional<QString> version);

    static QCoro::Task<std::optional<AvailableUpdate>> check(bool manual = false,
                                                             QString skipped = {});

    // Answers a translated error text to show; on success the installer starts and
    // the process ends (on Linux: the text saying where the verified file is).
    static QCoro::Task<QString> downloadAndInstall(AvailableUpdate update,
                                                   std::function<void(double)> onProgress);
    static QCoro::Task<QString> install(AvailableUpdate update);

    static QString updatesFolder();
    static QString installerPath(const QString& version);

    // What ends the process after the installer started; tests replace it.
    static inline std::function<void()> exitProcess;
    // Starts the installer; answers an error text when it could not start. Tests replace it.
    static inline std::function<std::optional<QString>(const QString& program,
                                                       const QStringList& args)>
        startInstaller;
};

}  // namespace fenk
