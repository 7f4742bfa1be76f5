#pragma once
// The system's font configuration and the toolkit's font list built from it
// take a large share of the first frame. Started early in main, they are read
// on a thread of its own while the main thread brings the application up:
// the configuration at once, the toolkit's list once the application exists
// (applicationReady()), and then the families the toolkit falls back on for
// the interface's text. wait() is called before the first text is measured,
// so the toolkit finds all of it ready instead of working it out itself.
#include <memory>

// As the toolkit declares them: the Windows build of this header needs no Qt header.
class QString;
template <typename T>
class QList;
using QStringList = QList<QString>;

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
    // program may use more than one processor, else here. On the thread the
    // families to fall back on for a font naming interfaceFamilies (those the
    // interface's text is drawn with, in order) are then worked out too; here
    // they are left to the first text, which works them out once either way.
    // Call wait() before that object goes.
    void applicationReady(const QStringList& interfaceFamilies);

    // Returns once the reading is done; later calls return at once. Without
    // applicationReady() the toolkit's list is left to the toolkit.
    void wait();

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace fenk::runner
