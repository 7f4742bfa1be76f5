#pragma once
// Picture conversion through Windows Imaging Component: any system-decodable
// format in, 32-bit BGRA in memory, PNG out.
#include <windows.h>

#include <wincodec.h>

#include <string>
#include <string_view>

namespace fenk::runner {

class Image {
public:
    // First frame as 32-bit BGRA; nullptr on failure. The caller releases it.
    static IWICBitmapSource* DecodeBgra(std::string_view bytes);
    // PNG bytes; empty on failure.
    static std::string EncodePng(IWICBitmapSource* source);
    // A device-dependent bitmap as PNG (alpha ignored); deletes the bitmap.
    static std::string PngFromBitmap(HBITMAP bitmap);
};

}  // namespace fenk::runner
