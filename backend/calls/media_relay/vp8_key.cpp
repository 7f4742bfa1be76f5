#include "backend/calls/media_relay/vp8_key.h"

namespace fenk::backend::relay {

// The VP8 payload descriptor (RFC 7741 4.2), then the first byte of the
// frame's header, whose lowest bit is 0 on a key frame.
bool vp8KeyFrameStart(const uint8_t* payload, size_t size) {
    if (!payload || size < 1) return false;
    const uint8_t first = payload[0];
    const bool start = first & 0x10;
    const int partition = first & 0x07;
    if (!start || partition != 0) return false;
    size_t at = 1;
    if (first & 0x80) {
        if (size <= at) return false;
        const uint8_t ext = payload[at++];
        if (ext & 0x80) {  // picture id: 7 or 15 bits
            if (size <= at) return false;
            at += (payload[at] & 0x80) ? 2 : 1;
        }
        if (ext & 0x40) ++at;           // TL0PICIDX
        if (ext & (0x20 | 0x10)) ++at;  // TID/KEYIDX
    }
    return at < size && (payload[at] & 0x01) == 0;
}

}  // namespace fenk::backend::relay
