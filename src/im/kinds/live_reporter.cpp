/*
 * Runs a periodic timer that reads the position, publishes it in lastFix and uploads it while a
 * share is reporting. Starting, foreground changes, map counts and share updates all lead to
 * sync(), which picks the period and restarts the timer if it changed; tick() does one round of
 * work.
 */
#include "im/kinds/live_reporter.h"

#include "im/kinds/live_device.h"

#include <algorithm>

namespace fenk {

LiveReporter::LiveReporter(Upload upload, LiveShares* live, QObject* parent)
    : QObject(parent), upload_(std::move(upload)), live_(live) {
    position = [] { return live::deviceFix(); };
    battery = [] { return live::deviceBattery(); };
}

LiveReporter::~LiveReporter() {
    timer_.cancel();
}

void LiveReporter::start() {
    if (started_) return;
    started_ = true;
    listening_ = live_->shares.listen(this, [this](const QList<LiveShare>&) { sync(); });
    sync();
}

// The map count is dropped too, so maps opened before a stop no longer count after the next start.
void LiveReporter::stop() {
    listening_.cancel();
    started_ = false;
    timer_.cancel();
    period_.reset();
    maps_ = 0;
    lastFix.set(std::nullopt);
}

void LiveReporter::setForeground(bool on) {
    if (foreground_ == on) return;
    foreground_ = on;
    sync();
}

void LiveReporter::mapOpened() {
    ++maps_;
    sync();
}

void LiveReporter::mapClosed() {
    maps_ = std::max(0, maps_ - 1);
    sync();
}

void LiveReporter::sync() {
    std::optional<qint64> next;
    if (started_ && foreground_) {
        if (maps_ > 0)
            next = 5'000;
        else if (live_->reporting())
            next = 30'000;
    }
    // An unchanged period keeps the running timer, so frequent share updates cannot keep
    // postponing the next tick.
    if (next == period_) return;
    const auto old = period_;
    timer_.cancel();
    period_ = next;
    if (!next) return;
    timer_ = Clock::I().periodic(*next, this, [this] { tick(); });
    // Going from 30,000 to 5,000 reads at once; going back waits for the timer.
    if (!old || *next < *old) tick();
}

QCoro::Task<> LiveReporter::tick() {
    // A slow position read may outlast the period, so overlapping ticks return here.
    if (busy_ || !period_) co_return;
    busy_ = true;
    QPointer<LiveReporter> self(this);
    try {
        auto fix = co_await position();
        if (!self) co_return;
        if (fix && period_) {
            lastFix.set(fix);
            // Time passed during the wait and a share may have run out without a list update, so
            // the period is worked out again.
            sync();
            if (live_->reporting() && foreground_) {
                std::optional<int> level;
                try {
                    level = co_await battery();
                } catch (...) {
                }
                if (!self) co_return;
                if (level) level = std::clamp(*level, 0, 100);
                try {
                    co_await upload_(*fix, level);
                } catch (...) {
                }
                if (!self) co_return;
            }
        }
    } catch (...) {
    }
    if (self) busy_ = false;
}

}  // namespace fenk

#include "moc_live_reporter.cpp"
