// The relay's reading of a publisher's VP8 payload: any bytes, no read past
// the end, and a key frame only where the descriptor starts the first partition.
#include "backend/calls/media_relay/vp8_key.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly this size: a read past it is caught.
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    for (size_t i = 0; i < size; ++i) copy[i] = data[i];
    const bool key = fenk::backend::relay::vp8KeyFrameStart(copy, size);
    if (key && (size < 2 || !(copy[0] & 0x10) || (copy[0] & 0x07) != 0)) std::abort();
    std::free(copy);
    return 0;
}
