#pragma once
// Reads the device position and uploads it while a share is active: every
// 5 s with a live map open, every 30 s otherwise, never off screen.
#include "engine/clock.h"
#include "im/kinds/live_shares.h"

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
    const std::optional<LiveFix>& lastFix() const { return lastFix_; }
    int mapsOpen() const { return maps_; }

signals:
    void lastFixChanged();

private:
    Upload upload_;
    LiveShares* live_;
    std::optional<LiveFix> lastFix_;
    bool foreground_ = true;
    bool started_ = false;
    bool busy_ = false;
    int maps_ = 0;
    TimerHandle timer_;
    std::optional<qint64> period_;
    QMetaObject::Connection listening_;
};

}  // namespace fenk
