/*
 * Checks the byte layout of bitmap and file-list blocks by building or reading them in memory.
 * Hand-made headers test where the pixels start; a small picture goes through fromBgra and
 * bitmapFile and back through Qt's BMP reader, so an outside decoder confirms the result. The
 * file-list test reads fixed offsets of the block directly.
 */
#include "runner/dib_format.h"

#include <gtest/gtest.h>
#include <QImage>

namespace fenk::runner {
namespace {

// Builds a header for a 2 by 2 picture with no pixels behind it. Numbers go in lowest byte first,
// whatever the machine's own order.
std::string infoHeader(std::uint16_t bits, std::uint32_t compression, std::uint32_t coloursUsed) {
    std::string h(40, '\0');
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = char(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    h[12] = 1;
    h[14] = char(bits);
    put32(16, compression);
    put32(32, coloursUsed);
    return h;
}

TEST(DibFormat, PixelOffsetFollowsHeaderMasksAndColourTable) {
    struct Case {
        const char* name;
        std::string dib;
        std::uint32_t offset;
    };
    // Offsets count from the start of the file: 14 bytes of file header, 40 of info header, then
    // masks or colours. Zero colours used means the full table, so 8 bits give 256 * 4 = 1024
    // bytes, while 16 used colours give 64.
    const std::vector<Case> cases{
        {"32-bit bitfields", infoHeader(32, 3, 0), 14 + 40 + 12},
        {"24-bit plain", infoHeader(24, 0, 0), 54},
        {"8-bit all colours", infoHeader(8, 0, 0), 14 + 40 + 1024},
        {"8-bit 16 colours used", infoHeader(8, 0, 16), 14 + 40 + 64},
        {"1-bit", infoHeader(1, 0, 0), 14 + 40 + 8},
        {"too short", std::string(39, '\0'), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dib::pixelOffset(c.dib), c.offset) << c.name;
    EXPECT_EQ(dib::bitmapFile(std::string(39, '\0')), "");
}

TEST(DibFormat, WrittenBitmapIsBottomUpAndDecodesToTheSamePicture) {
    QImage source(3, 2, QImage::Format_ARGB32);
    source.setPixel(0, 0, 0xFFFF0000);
    source.setPixel(1, 0, 0xFF00FF00);
    source.setPixel(2, 0, 0xFF0000FF);
    source.setPixel(0, 1, 0xFF111111);
    source.setPixel(1, 1, 0xFF222222);
    source.setPixel(2, 1, 0xFF333333);
    const std::string block = dib::fromBgra(3, 2, source.constBits());
    ASSERT_EQ(block.size(), 40u + 3 * 2 * 4);
    EXPECT_EQ(std::uint8_t(block[14]), 32);
    EXPECT_EQ(block.substr(40, 4), std::string("\x11\x11\x11\xff", 4)) << "bottom row first";

    const std::string file = dib::bitmapFile(block);
    EXPECT_EQ(file.substr(0, 2), "BM");
    QImage decoded;
    ASSERT_TRUE(
        decoded.loadFromData(reinterpret_cast<const uchar*>(file.data()), int(file.size()), "BMP"));
    ASSERT_EQ(decoded.size(), source.size());
    // Alpha is set to opaque before comparing, so only the colours have to survive decoding.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(decoded.pixel(x, y) | 0xFF000000, source.pixel(x, y)) << x << "," << y;
}

TEST(DibFormat, DropListHoldsWidePathsDoubleZeroTerminated) {
    const std::string block = dib::dropList({u"C:\\a.txt", u"D:\\\u5353.png"});
    // Each path has 8 characters and a zero, 9 units of two bytes; one more zero ends the list, so
    // the block is 20 + 38 = 58 bytes.
    ASSERT_EQ(block.size(), 20u + 2 * (1 + 9 + 9));
    EXPECT_EQ(std::uint8_t(block[0]), 20);
    EXPECT_EQ(std::uint8_t(block[16]), 1) << "wide characters";
    EXPECT_EQ(block.substr(20, 4), std::string("C\0:\0", 4));
    EXPECT_EQ(block.substr(20 + 2 * 9, 2), std::string("D\0", 2));
    EXPECT_EQ(block.substr(block.size() - 4), std::string(4, '\0'));
}

}  // namespace
}  // namespace fenk::runner
