#pragma once
// Live-location shares between two users, kept in the server's data under
// "liveShares" (id -> share) and "livePoints" (user id -> last point).
// Only the two people of a share see or change it; a stranger gets "no such
// share" so ids reveal nothing.
#include "util/json.h"

#include <QString>
#include <functional>

namespace fenk::backend {

class LiveShareBook {
public:
    static constexpr qint64 kMaxMinutes = 24 * 60;  // 0 = until stopped
    static constexpr int kMaxOpenShares = 50;

    struct Outcome {
        int status = 200;
        Json body = Json::object();
        // Set by invite when a new share was made (not the pair's open one).
        bool created = false;
    };

    LiveShareBook(Json& data, std::function<qint64()> now) : data_(data), now_(std::move(now)) {}

    // areFriends decides whether two users may share at all.
    Outcome invite(const QString& me, const Json& body, const std::function<bool(const QString&)>& mayShareWith);
    Outcome list(const QString& me);
    Outcome detail(const QString& me, const QString& id);
    // op: accept, decline, cancel, pause, resume, stop.
    Outcome act(const QString& me, const QString& id, const QString& op);
    Outcome putPoint(const QString& me, const Json& body);

private:
    Json& shares();
    Json& points();
    // Ends shares whose time ran out; the stored status says "ended" after.
    void settle(Json& share);
    Json viewFor(const Json& share, const QString& me) const;
    Json* partOf(const QString& me, const QString& id);

    Json& data_;
    std::function<qint64()> now_;
};

}  // namespace fenk::backend
