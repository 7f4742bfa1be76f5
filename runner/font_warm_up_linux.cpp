#include "runner/font_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>

namespace fenk::runner {

// FcInit is safe from any thread: the first caller that finishes installs the
// configuration and every later FcInit (the toolkit's own) reuses it.
struct FontWarmUp::Worker {
    std::thread thread{[] { FcInit(); }};
};

FontWarmUp::FontWarmUp() {
    try {
        worker_ = std::make_unique<Worker>();
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit reads the configuration itself, as without this.
    }
}

FontWarmUp::~FontWarmUp() { wait(); }

void FontWarmUp::wait() {
    if (worker_ && worker_->thread.joinable()) worker_->thread.join();
}

}  // namespace fenk::runner
