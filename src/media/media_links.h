#pragma once
// Media links that redirect to the real file: resolved once, reused for an hour.
#include <qcoro/qcorotask.h>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace fenk::media {

// GET with "Range: bytes=0-0", redirects not followed: the absolute
// "location" of a 3xx reply, else nullopt. Gives up after 4 s (app clock).
QCoro::Task<std::optional<QString>> probeLocation(QString link);

class MediaLinks {
public:
    using Probe = std::function<QCoro::Task<std::optional<QString>>(QString link)>;
    static MediaLinks& I();
    explicit MediaLinks(Probe probe = {});
    // The link to play or fetch: a resolved https link from the last hour, a
    // fresh one, or the link itself. Never throws.
    QCoro::Task<QString> resolve(QString link);

private:
    Probe location_;
    QHash<QString, std::pair<QString, qint64>> resolved_;
};

}  // namespace fenk::media
