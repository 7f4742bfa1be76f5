#include "runner/font_warm_up.h"

#include "runner/program_assets.h"

#include <QDir>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace fenk::runner {
namespace {

// With one processor to run on, a thread only takes turns with the main
// thread: its work would cost the same time plus the switches.
bool moreThanOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

// The interface's first family, "Noto Sans", ships beside the program: few
// systems install it, and without it Latin text is drawn from the CJK face,
// whose large tables cost the first frame several milliseconds to open and
// shape with.
void addBundledFonts() {
    const QDir fonts(programAsset("fonts"));
    for (const QString& file : fonts.entryList({"*.ttf"}, QDir::Files, QDir::Name))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
}

}  // namespace

// FcInit is safe from any thread: the first caller that finishes installs the
// configuration and every later FcInit (the toolkit's own) reuses it.
// QFontDatabase is thread-safe and its font list is shared by all threads,
// unlike the font engines and faces, which are kept per thread: so only the
// list is filled here, no font is loaded.
struct FontWarmUp::Worker {
    enum class Next { Undecided, FillList, Stop };

    std::mutex mutex;
    std::condition_variable decided;
    Next next = Next::Undecided;
    std::thread thread{[this] { run(); }};

    void run() {
        FcInit();
        std::unique_lock lock(mutex);
        decided.wait(lock, [this] { return next != Next::Undecided; });
        if (next == Next::FillList) {
            lock.unlock();
            addBundledFonts();
            QFontDatabase::families();
        }
    }

    // The decision that holds: the first one made.
    Next decide(Next what) {
        Next held;
        {
            const std::lock_guard lock(mutex);
            if (next == Next::Undecided) next = what;
            held = next;
        }
        decided.notify_one();
        return held;
    }
};

FontWarmUp::FontWarmUp() {
    // With one processor the thread's reading would still be under way when
    // the toolkit first needs the configuration, and the toolkit would read it
    // a second time; it is left to the toolkit's one reading.
    if (!moreThanOneProcessor()) return;
    try {
        worker_ = std::make_unique<Worker>();
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit reads the configuration itself, as without this.
    }
}

FontWarmUp::~FontWarmUp() { wait(); }

void FontWarmUp::applicationReady() {
    // The thread adds them where it fills the list.
    if (worker_ && worker_->decide(Worker::Next::FillList) == Worker::Next::FillList) return;
    addBundledFonts();
}

void FontWarmUp::wait() {
    if (!worker_ || !worker_->thread.joinable()) return;
    worker_->decide(Worker::Next::Stop);  // no effect once the list was asked for
    worker_->thread.join();
}

}  // namespace fenk::runner
