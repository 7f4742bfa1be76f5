#pragma once
// Where features built beside the IM session plug in: call services, pairs
// and streaks, the channel book and the app lock. An unset hook does nothing
// (or answers none), so the session runs without them.
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fenk {

struct ImHooks {
    // After each IM login, without waiting: call-service dependencies and
    // restore (CallService, GcallService, CallPush.attach).
    std::function<void()> callServicesReady;
    // CallPush.attach, awaited at the start of a sign-out.
    std::function<QCoro::Task<>()> callPushAttach;
    // After each IM login: ChannelBook.start, Pairs.attach, Streaks.attach.
    std::function<void(const QString& userID)> attachAccountStores;
    // At each stop: Pairs.detach, Streaks.detach.
    std::function<void()> detachAccountStores;
    // Pairs.load (a pairs notice or a couple tip).
    std::function<void()> reloadPairs;
    // Business notices of later features; true when the notice was theirs.
    std::function<bool(const std::string& notice)> callNotice;
    std::function<bool(const std::string& notice)> gcallNotice;
    std::function<bool(const std::string& notice)> pairsNotice;
    // moments.parseMomentsNotice: the kind, or none.
    std::function<std::optional<QString>(const std::string& notice)> momentsNotice;
    // AppLock.remove on AppLock.I.
    std::function<QCoro::Task<>()> removeAppLock;
    // SystemBridge.setBadge in the app.
    std::function<QCoro::Task<>(qint64 count)> setBadge;
    // The media layer, set by the app. media.safeMediaUrl: the loadable form
    // of a media link (unset: no media is fetched ahead).
    std::function<std::optional<QString>(const QString& link)> safeMediaUrl;
    // media.cachedDownload of a voice clip or a picture (prefetch::Download).
    std::function<QCoro::Task<>(const QString& url, bool voice)> warmMedia;
    // media.forgetDownloads (a burnt message's copies) and media.pruneDownloads.
    std::function<void(const QStringList& urls)> forgetDownloads;
    std::function<void()> pruneDownloads;
};

}  // namespace fenk
