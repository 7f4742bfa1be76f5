#pragma once
// Presence pings: the back end learns that the user is active only from these,
// so they are sent while the app is in front and the user has touched it in the
// last three minutes, at most once per 55 s.
#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>

#include "engine/clock.h"

namespace fenk {

class ActivityReporter : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kIdleMs = 180'000;
    static constexpr qint64 kMinIntervalMs = 55'000;
    static constexpr qint64 kTickMs = 15'000;

    using Report = std::function<QCoro::Task<>()>;
    using Front = std::function<bool()>;

    ActivityReporter(Report report, Front front, QObject* parent = nullptr);

    void input();
    void tick();

private:
    bool inUse() const;

    Report report_;
    Front front_;
    qint64 lastInput_ = -kIdleMs;
    qint64 lastReport_ = -kMinIntervalMs;
    bool active_ = false;
};

// Starts reporting: every key and pointer event in the app counts as input, a
// resume and a 15 s timer tick. Answers the stop function.
std::function<void()> startActivityReports(ActivityReporter::Report report);

}  // namespace fenk
