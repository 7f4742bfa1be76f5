/*
 * Keeps the noted paths in memory, as one set per client message ID; a path must match exactly to
 * be found.
 */
#include "media/sent_paths.h"

#include <QHash>
#include <QSet>

namespace fenk::media {
namespace {
QHash<QString, QSet<QString>>& sentPathTable() {
    static QHash<QString, QSet<QString>> table;
    return table;
}
}  // namespace

void noteSentPath(const QString& clientMsgID, const QString& path) {
    // Empty values are never stored, so a missing ID or path cannot match.
    if (clientMsgID.isEmpty() || path.isEmpty()) return;
    sentPathTable()[clientMsgID].insert(path);
}

bool isSentPath(const QString& clientMsgID, const QString& path) {
    auto it = sentPathTable().constFind(clientMsgID);
    return it != sentPathTable().constEnd() && it->contains(path);
}

void forgetSentPaths() {
    sentPathTable().clear();
}

}  // namespace fenk::media
