#pragma once
// The update manifest: which build is offered, whether it is mandatory, and
// where its installer is (with its SHA-256 digest).
#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

#include "util/json.h"

namespace fenk {

namespace version {
// True when version a is newer than b ("1.10" > "1.9", "1.2" == "1.2.0").
bool isNewer(const QString& a, const QString& b);
}  // namespace version

struct UpdateAsset {
    QString url;
    QString sha256;
    qint64 size = 0;  // 0 when not given
    // An object with string "url" (an allowed download address) and "sha256".
    static std::optional<UpdateAsset> fromJson(const Json& value);
};

struct UpdateManifest {
    QString version;
    QString notes;
    QString minVersion;
    bool force = false;
    std::map<QString, std::optional<UpdateAsset>> abis;
    std::optional<UpdateAsset> asset;  // the top-level one

    // nullopt for text that is not a manifest, or has a member of the wrong type.
    static std::optional<UpdateManifest> parse(const QString& text);
    std::optional<UpdateAsset> assetFor(const QStringList& abis) const;
    bool mustUpdate(const QString& current) const;
};

namespace update_manifest {
bool shouldOffer(const UpdateManifest& m, const QString& current, bool manual,
                 const QString& skipped);
// Compares the file's streamed SHA-256 with the expected hex digest, any case.
bool fileSha256Matches(const QString& path, const QString& expected);
// Where downloads may come from: "https://", or the configured update origin when
// that is a plain-HTTP loopback address (the local development back end).
bool isAllowedDownloadUrl(const QString& url);
}  // namespace update_manifest

namespace updater {
using Fetch = std::function<QCoro::Task<std::optional<QString>>(QString address)>;
// The first manifest that parses; nullopt when texts came but none parsed;
// rethrows the last fetch error when every fetch failed.
QCoro::Task<std::optional<UpdateManifest>> fetchUpdateManifest(QStringList addresses, Fetch fetch);
}  // namespace updater

}  // namespace fenk
