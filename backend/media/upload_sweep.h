#pragma once
// Uploads of story and moment media ("moment-" names) that nothing names a
// day after they came in: left by a publish that failed after its uploads.
// Once an hour (on the injectable clock) they are removed from the file
// store; a file a story or a moment post names is kept for as long as it does.
#include "util/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fenk::backend {

class LocalServer;

namespace upload_sweep {

constexpr qint64 kKeepMs = 24LL * 3600 * 1000;
constexpr qint64 kEveryMs = 3600LL * 1000;

// The file ids named by the file URLs anywhere inside value.
void collectFileIds(const Json& value, QSet<QString>& into);
// Of the file records (id, {name, at, ...}): the ids to remove at now.
QStringList stale(const std::vector<std::pair<std::string, Json>>& files, const QSet<QString>& used, qint64 now);
// Removes them from the server's file store; how many went.
int sweep(LocalServer& server, qint64 now);
// Sweeps every hour while the server lives.
void install(LocalServer& server);

}  // namespace upload_sweep
}  // namespace fenk::backend
