#include "backend/store/log_syncer.h"

#include "engine/stall_watchdog.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fenk::backend {

LogSyncer::LogSyncer(const QString& logPath, QObject* receiver, std::function<void(std::int64_t)> done)
    : path_(logPath), receiver_(receiver), done_(std::move(done)) {
    for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { run(); });
}

LogSyncer::~LogSyncer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    if (fd_ >= 0) ::close(fd_);
}

void LogSyncer::request(std::int64_t upTo) {
    {
        std::lock_guard lock(mutex_);
        if (upTo <= wanted_) return;
        wanted_ = upTo;
    }
    wake_.notify_one();
}

bool LogSyncer::saturated() const {
    std::lock_guard lock(mutex_);
    return running_ >= kThreads;
}

std::int64_t LogSyncer::syncs() const {
    std::lock_guard lock(mutex_);
    return syncs_;
}

bool LogSyncer::syncLog() {
    std::call_once(opened_, [this] {
        // The log exists once the first commit wrote it; its folder entry is
        // synced once, so the file itself survives a power cut.
        fd_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return;
        const int dir = ::open(QFileInfo(path_).absolutePath().toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    });
    return fd_ >= 0 && ::fdatasync(fd_) == 0;
}

void LogSyncer::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || wanted_ > started_; });
        if (wanted_ <= started_) break;  // stopping with nothing left to sync
        const std::int64_t upTo = wanted_;
        started_ = upTo;
        ++running_;
        lock.unlock();
        // Every commit up to upTo returned before it was asked for: its
        // frames are in the file, and this sync covers them.
        if (!syncLog()) {
            // Nothing may be answered as stored that is not.
            std::fprintf(stderr, "fenk-backend: cannot sync the store's log: %s\n", std::strerror(errno));
            std::fflush(stderr);
            std::_Exit(3);
        }
        lock.lock();
        --running_;
        ++syncs_;
        // Syncs may end out of order; the loop keeps the newest it heard of.
        if (!stopping_)
            QMetaObject::invokeMethod(receiver_, [done = done_, upTo] {
                const StallWatchdog::Elsewhere serving;  // the server's turn, not a UI's
                done(upTo);
            }, Qt::QueuedConnection);
    }
}

}  // namespace fenk::backend
