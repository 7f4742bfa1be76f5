// Where the relay lets a picture start on a section taken again: only at the
// first packet of a key frame, whatever the payload descriptor carries.
#include "backend/calls/media_relay/vp8_key.h"

#include <gtest/gtest.h>

#include <vector>

namespace fenk::test {
namespace {

TEST(Vp8Key, OnlyTheFirstPacketOfAKeyFrameStartsAPicture) {
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool key;
    };
    const Case cases[] = {
        {"key frame, plain descriptor", {0x10, 0x00, 0x9d, 0x01, 0x2a}, true},
        {"delta frame", {0x10, 0x01, 0x00}, false},
        {"key frame, 15-bit picture id", {0x90, 0x80, 0x81, 0x23, 0x00, 0x9d}, true},
        {"delta frame, 7-bit picture id", {0x90, 0x80, 0x05, 0x01}, false},
        {"key frame, picture id, TL0PICIDX and TID", {0x90, 0xe0, 0x05, 0x07, 0x40, 0x00}, true},
        {"later packet of a key frame", {0x80, 0x80, 0x05, 0x00}, false},
        {"second partition", {0x11, 0x00}, false},
        {"descriptor cut short", {0x90, 0x80, 0x81}, false},
        {"descriptor only", {0x10}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backend::relay::vp8KeyFrameStart(c.payload.data(), c.payload.size()), c.key) << c.what;
}

}  // namespace
}  // namespace fenk::test
