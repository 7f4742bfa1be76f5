/*
 * Assembles header and payload bytes in zero-filled strings, so a field that is not written reads
 * as 0. Integers go in and out low byte first, one byte at a time, whatever the machine's own byte
 * order. For a bitmap file the block is copied unchanged behind a new header, whose pixel offset
 * comes from the block's own fields.
 */
#include "runner/dib_format.h"

#include <cstring>

namespace fenk::runner::dib {
namespace {

// The caller makes sure at + 3 is inside b. The uint8_t cast keeps a byte such as 0x80 from being
// sign-extended.
std::uint32_t readU32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}
std::uint16_t readU16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}
void putU32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}
void putU16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

constexpr std::uint32_t kBiBitfields = 3;

}  // namespace

std::uint32_t pixelOffset(std::string_view dib) {
    if (dib.size() < kInfoHeaderBytes) return 0;
    const std::uint32_t headerSize = readU32(dib, 0);
    const std::uint16_t bitCount = readU16(dib, 14);
    const std::uint32_t compression = readU32(dib, 16);
    std::uint32_t colours = readU32(dib, 32);
    // A count of 0 stands for the full palette: 8 bits give 256 entries, so the pixels start at 14
    // + 40 + 1024 = 1078.
    if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
    std::uint32_t offset = std::uint32_t(kFileHeaderBytes) + headerSize + 4 * colours;
    // Three 4-byte colour masks follow a 40-byte header; longer headers hold them inside.
    if (compression == kBiBitfields && headerSize == kInfoHeaderBytes) offset += 12;
    return offset;
}

std::string bitmapFile(std::string_view dib) {
    if (dib.size() < kInfoHeaderBytes) return {};
    std::string file(kFileHeaderBytes, '\0');
    file[0] = 'B';
    file[1] = 'M';
    putU32(file, 2, std::uint32_t(dib.size() + kFileHeaderBytes));
    putU32(file, 10, pixelOffset(dib));
    file.append(dib);
    return file;
}

std::string fromBgra(int width, int height, const std::uint8_t* topDownBgra) {
    const std::size_t rowBytes = std::size_t(width) * 4;
    std::string out(kInfoHeaderBytes + rowBytes * std::size_t(height), '\0');
    putU32(out, 0, kInfoHeaderBytes);
    putU32(out, 4, std::uint32_t(width));
    putU32(out, 8, std::uint32_t(height));
    putU16(out, 12, 1);   // planes
    putU16(out, 14, 32);  // bits per pixel; the rest of the header stays 0 (BI_RGB)
    // With width 2 and height 3, row 0 lands at 40 + 16 = 56 and the last row at 40.
    for (int row = 0; row < height; ++row)
        std::memcpy(out.data() + kInfoHeaderBytes + rowBytes * std::size_t(height - 1 - row),
                    topDownBgra + rowBytes * std::size_t(row), rowBytes);
    return out;
}

std::string dropList(const std::vector<std::u16string>& paths) {
    // Starts at 1 for the closing zero: paths of 4 and 5 units make 1 + 5 + 6 = 12 units, 44 bytes
    // with the header.
    std::size_t units = 1;
    for (const auto& p : paths) units += p.size() + 1;
    std::string out(kDropHeaderBytes + 2 * units, '\0');
    putU32(out, 0, kDropHeaderBytes);  // offset of the list; point (0,0), fNC false
    putU32(out, 16, 1);                // wide characters
    std::size_t at = kDropHeaderBytes;
    for (const auto& p : paths) {
        for (char16_t c : p) {
            putU16(out, at, std::uint16_t(c));
            at += 2;
        }
        at += 2;  // terminating zero (already zero-filled)
    }
    return out;
}

}  // namespace fenk::runner::dib
