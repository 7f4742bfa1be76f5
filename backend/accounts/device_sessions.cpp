/*
 * Keeps the sign-ins in one list and answers each question by walking it. List order stands for
 * time, so entries must be added in the order the sign-ins happened.
 */
#include "backend/accounts/device_sessions.h"

#include <QSet>

#include <iterator>

namespace fenk::backend {

std::optional<DeviceSession> DeviceSessions::byImToken(const QString& token) const {
    for (const auto& s : sessions_)
        if (s.imToken == token) return s;
    return std::nullopt;
}

QList<DeviceSession> DeviceSessions::devicesOf(const QString& userID) const {
    QList<DeviceSession> out;
    QSet<QString> seen;
    // Walking backwards meets the latest sign-in of a device first, and seen drops the older ones:
    // phone, laptop, phone gives the second phone entry, then the laptop.
    for (auto it = sessions_.crbegin(); it != sessions_.crend(); ++it) {
        if (it->userID != userID || seen.contains(it->deviceID)) continue;
        seen.insert(it->deviceID);
        out.append(*it);
    }
    return out;
}

QList<DeviceSession> DeviceSessions::removeWhere(
    const std::function<bool(const DeviceSession&)>& match) {
    QList<DeviceSession> gone;
    sessions_.removeIf([&](const DeviceSession& s) {
        if (!match(s)) return false;
        // Copied before the list drops it, so the caller still has its tokens.
        gone.append(s);
        return true;
    });
    return gone;
}

QString DeviceSessions::platformName(int platformID) {
    static const char* const names[] = {"",    "IOS",    "Android", "Windows",   "OSX",
                                        "Web", "MiniWeb", "Linux",  "AndroidPad", "IPad"};
    // Slot 0 is only a filler, so 0, negative numbers and 10 or more give "Unknown".
    if (platformID > 0 && platformID < int(std::size(names))) return names[platformID];
    return QStringLiteral("Unknown");
}

}  // namespace fenk::backend
