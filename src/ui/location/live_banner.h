#pragma once
// The strip at the top of a one-to-one chat while a live share with the peer
// runs: the time left (counting down every 20 s when the share has an end)
// and a click that opens the live map.
#include "engine/clock.h"
#include "api/records/live_records.h"

#include <QWidget>

#include <functional>

namespace fenk::ui::location {

class LiveBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTickMs = 20'000;

    explicit LiveBanner(LiveShare share, std::function<void()> onTap, QWidget* parent = nullptr);
    ~LiveBanner() override;

    const LiveShare& share() const { return share_; }
    // The share changed (pause, a new end): same banner, new text and timer.
    void setShare(LiveShare share);
    QString text() const;
    bool ticking() const { return tick_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void follow();

    LiveShare share_;
    std::function<void()> onTap_;
    TimerHandle tick_;
};

}  // namespace fenk::ui::location
