#pragma once
// Byte layouts of the Windows clipboard formats the runner exchanges with other
// programs: device-independent bitmaps (CF_DIB) and file drop lists (CF_HDROP).
// Plain byte work, so it is shared by the Windows clipboard and the tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::runner::dib {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kDropHeaderBytes = 20;

// Offset of the pixels in a bitmap file made of a 14-byte file header and the
// CF_DIB bytes; 0 when the block is shorter than an info header.
std::uint32_t pixelOffset(std::string_view dib);

// A bitmap file ("BM" header + the CF_DIB bytes as they are), for decoding;
// empty when the block is shorter than an info header.
std::string bitmapFile(std::string_view dib);

// CF_DIB content: 40-byte header (32 bits, BI_RGB, positive height) and the
// rows bottom-up; topDownBgra holds height rows of width * 4 bytes, top row first.
std::string fromBgra(int width, int height, const std::uint8_t* topDownBgra);

// CF_HDROP content: DROPFILES header (wide names) and the zero-terminated
// UTF-16 paths, with one more zero after the last.
std::string dropList(const std::vector<std::u16string>& paths);

}  // namespace fenk::runner::dib
