#pragma once
// The core's own threads: a pool that answers calls, and a single strand that
// emits listener events in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fenk::imcore {

class WorkQueue {
public:
    explicit WorkQueue(int threads);
    ~WorkQueue();  // runs what is queued, then joins
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> job);
    // True when nothing is queued or running within timeoutMs.
    bool waitIdle(int timeoutMs);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    int running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace fenk::imcore
