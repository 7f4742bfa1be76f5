#pragma once
// Syncs the store's write-ahead log to disk on a thread of its own. The loop
// commits without waiting for the disk (the log is written, not synced) and
// asks for a sync up to that commit; while one sync runs, the commits that
// arrive meanwhile are covered together by the next one. Each sync done is
// handed back to the loop with the last commit it covers, and only then are
// that commit's answers sent.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace fenk::backend {

class LogSyncer {
public:
    // done(upTo) runs on receiver's thread after each sync.
    LogSyncer(const QString& logPath, QObject* receiver, std::function<void(std::int64_t upTo)> done);
    ~LogSyncer();
    LogSyncer(const LogSyncer&) = delete;
    LogSyncer& operator=(const LogSyncer&) = delete;

    // Commit number upTo is written: sync it (and all before it) soon.
    void request(std::int64_t upTo);
    // Syncs done (tests, benchmarks).
    std::int64_t syncs() const;

private:
    void run();
    bool syncLog();

    const QString path_;
    QObject* receiver_;
    std::function<void(std::int64_t)> done_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::int64_t wanted_ = 0;
    std::int64_t synced_ = 0;
    std::int64_t syncs_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fenk::backend
