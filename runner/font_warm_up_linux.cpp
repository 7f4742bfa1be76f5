#include "runner/font_warm_up.h"

#include <QFontDatabase>

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace fenk::runner {
namespace {

// With one processor to run on, the thread only takes turns with the main
// thread: filling the list there would cost the same time plus the switches.
bool moreThanOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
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
            QFontDatabase::families();
        }
    }

    void decide(Next what) {
        {
            const std::lock_guard lock(mutex);
            if (next == Next::Undecided) next = what;
        }
        decided.notify_one();
    }
};

FontWarmUp::FontWarmUp() {
    try {
        worker_ = std::make_unique<Worker>();
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit reads the configuration itself, as without this.
    }
}

FontWarmUp::~FontWarmUp() { wait(); }

void FontWarmUp::applicationReady() {
    if (worker_) worker_->decide(moreThanOneProcessor() ? Worker::Next::FillList : Worker::Next::Stop);
}

void FontWarmUp::wait() {
    if (!worker_ || !worker_->thread.joinable()) return;
    worker_->decide(Worker::Next::Stop);  // no effect once the list was asked for
    worker_->thread.join();
}

}  // namespace fenk::runner
