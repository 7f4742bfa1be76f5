#pragma once
// The system's font configuration and the toolkit's font list built from it
// take a large share of the first frame. Started early in main, they are read
// on a thread of its own while the main thread brings the application up:
// the configuration at once, the toolkit's list once the application exists
// (applicationReady()). wait() is called before the first text is measured,
// so the toolkit finds both ready instead of reading them itself.
#include <memory>

namespace fenk::runner {

class FontWarmUp {
public:
    // Starts the reading: nothing with one processor, or where the platform
    // has no such step.
    FontWarmUp();
    ~FontWarmUp();  // waits, so the thread never outlives the program's start
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // The application object exists: the fonts that ship with the program are
    // added and the toolkit's font list is filled, on the thread where the
    // program may use more than one processor, else here. Call wait() before
    // that object goes.
    void applicationReady();

    // Returns once the reading is done; later calls return at once. Without
    // applicationReady() the toolkit's list is left to the toolkit.
    void wait();

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace fenk::runner
