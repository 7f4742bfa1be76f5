#pragma once
// Media uploads in flight, per user, so an upload cut off by a restart can be
// picked up at the next sign-in. Kept in the preferences under
// "pendingUploads:" + user id as a JSON array, oldest first.
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace fenk {

struct PendingUpload {
    QString id;                // clientMsgID
    std::optional<QString> u;  // peer of a one-to-one chat
    std::optional<QString> g;  // group
    qint64 at = 0;             // start, ms since the epoch

    // The object's parts; throws std::invalid_argument when "u" or "g" is
    // neither text nor null or "at" neither a number nor null. None when the
    // item is not an object or its "id" is not text.
    static std::optional<PendingUpload> fromJson(const Json& j);
    Json toJson() const;
    bool operator==(const PendingUpload&) const = default;
};

class PendingUploads {
public:
    static constexpr qint64 kMaxAgeMs = 86'400'000;

    // read answers "" when nothing is stored.
    PendingUploads(std::function<QString(const QString& key)> read,
                   std::function<QCoro::Task<>(QString key, QString text)> write,
                   std::function<qint64()> now);

    static QString key(const QString& userID) { return "pendingUploads:" + userID; }

    // The user's uploads younger than a day; empty when the stored text is
    // not a sound array.
    std::vector<PendingUpload> list(const QString& userID) const;
    QCoro::Task<> add(QString userID, QString id, std::optional<QString> groupID,
                      std::optional<QString> peerUserID);
    QCoro::Task<> remove(QString userID, QString id);

private:
    QCoro::Task<> save(QString userID, std::vector<PendingUpload> entries);

    std::function<QString(const QString&)> read_;
    std::function<QCoro::Task<>(QString, QString)> write_;
    std::function<qint64()> now_;
};

}  // namespace fenk
