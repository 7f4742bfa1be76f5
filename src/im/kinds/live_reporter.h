#pragma once
// Reads the device position and uploads it while a share is active: every
// 5 s with a live map open, every 30 s otherwise, never off screen.
#include "engine/clock.h"
#include "im/kinds/live_shares.h"
#include "util/observable.h"

#include <QObject>

namespace fenk {

class LiveReporter : public QObject {
    Q_OBJECT
public:
    // BizApi.putLivePoint
    using Upload = std::function<QCoro::Task<void>(LiveFix fix, std::optional<int> battery)>;
    LiveReporter(Upload upload, LiveShares* live, QObject* parent = nullptr);
    ~LiveReporter() override;

    std::function<QCoro::Task<std::optional<LiveFix>>()> position;
    std::function<QCoro::Task<std::optional<int>>()> battery;

    void start();
    void stop();
    void setForeground(bool on);
    bool foreground() const { return foreground_; }
    void mapOpened();
    void mapClosed();
    QCoro::Task<> tick();
    void sync();

    std::optional<qint64> period() const { return period_; }
    int mapsOpen() const { return maps_; }
    // The device's last position, for the map views.
    Observable<std::optional<LiveFix>> lastFix;

private:
    Upload upload_;
    LiveShares* live_;
    bool foreground_ = true;
    bool started_ = false;
    bool busy_ = false;
    int maps_ = 0;
    TimerHandle timer_;
    std::optional<qint64> period_;
    Subscription listening_;
};

}  // namespace fenk
