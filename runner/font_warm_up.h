#pragma once
// The system's font configuration takes a large share of the first frame
// (reading and parsing it before any text is laid out). Started early in
// main, it is read on a thread of its own while the main thread brings the
// application up; wait() is called before the first text is measured, so the
// toolkit finds it ready instead of reading it a second time.
#include <memory>

namespace fenk::runner {

class FontWarmUp {
public:
    FontWarmUp();   // starts the reading (nothing where the platform has no such step)
    ~FontWarmUp();  // waits, so the thread never outlives the program's start
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Returns once the configuration is read; later calls return at once.
    void wait();

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace fenk::runner
