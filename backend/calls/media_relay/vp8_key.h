#pragma once
// Reading a VP8 RTP payload (a publisher's packets): whether it starts a key frame.
#include <cstddef>
#include <cstdint>

namespace fenk::backend::relay {

bool vp8KeyFrameStart(const uint8_t* payload, size_t size);

}  // namespace fenk::backend::relay
