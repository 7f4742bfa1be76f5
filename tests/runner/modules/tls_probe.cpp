// A loaded module with thread-local data: each thread that touches it gets a
// block of its own, allocated on its first use (dynamic TLS), as GStreamer's
// and Qt's plugins do.
#include <cstdint>

namespace {
thread_local char block[48];
}  // namespace

extern "C" __attribute__((visibility("default"))) std::uintptr_t fenk_tls_probe_block() {
    block[0] = 1;
    return reinterpret_cast<std::uintptr_t>(&block[0]);
}
