#pragma once
// Syncs the store's write-ahead log to disk on threads of their own. The loop
// commits without waiting for the disk (the log is written, not synced) and
// asks for a sync up to that commit. A sync covers every commit that returned
// before it began; a commit made while syncs run starts one more on a free
// thread (a few at most) rather than waiting for them to end, so a commit
// waits about one sync, not one and a half. When every thread is syncing,
// what comes meanwhile is covered together by the next sync (and the store
// holds such turns in one commit). Each sync done is handed back to the loop
// with the last commit it covers, and only then are that commit's answers sent.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fenk::backend {

class LogSyncer {
public:
    // Syncs that may run at once.
    static constexpr int kThreads = 3;

    // done(upTo) runs on receiver's thread after each sync.
    LogSyncer(const QString& logPath, QObject* receiver, std::function<void(std::int64_t upTo)> done);
    ~LogSyncer();
    LogSyncer(const LogSyncer&) = delete;
    LogSyncer& operator=(const LogSyncer&) = delete;

    // Commit number upTo is written: sync it (and all before it) soon.
    void request(std::int64_t upTo);
    // Every thread is syncing: a new commit would wait for one of them.
    bool saturated() const;
    // Syncs done (tests, benchmarks).
    std::int64_t syncs() const;

private:
    void run();
    bool syncLog();

    const QString path_;
    QObject* receiver_;
    std::function<void(std::int64_t)> done_;
    int fd_ = -1;
    std::once_flag opened_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::int64_t wanted_ = 0;
    std::int64_t started_ = 0;  // the newest commit a running or finished sync covers
    int running_ = 0;
    std::int64_t syncs_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace fenk::backend
