#pragma once
// Who is signed in where: one entry per sign-in (user, device, platform, when,
// and the tokens it was given). Signing a device out removes its entries and
// names the tokens that stop working.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fenk::backend {

struct DeviceSession {
    QString userID, deviceID, platform;
    QDateTime signedInAt;  // UTC
    QString imToken, chatToken;  // digests (AccountService::tokenDigest)
};

class DeviceSessions {
public:
    void add(DeviceSession session) { sessions_.append(std::move(session)); }
    // The entry a token digest belongs to.
    std::optional<DeviceSession> byImToken(const QString& digest) const;
    // Every entry, oldest first.
    const QList<DeviceSession>& all() const { return sessions_; }
    // The user's devices, the latest sign-in of each, newest first.
    QList<DeviceSession> devicesOf(const QString& userID) const;
    // Removes the entries that match; answers them.
    QList<DeviceSession> removeWhere(const std::function<bool(const DeviceSession&)>& match);

    // The platform name of a client's platform number ("Windows" for 3).
    static QString platformName(int platformID);

private:
    QList<DeviceSession> sessions_;
};

}  // namespace fenk::backend
