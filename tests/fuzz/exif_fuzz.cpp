// The EXIF orientation reader over any bytes taken for a JPEG or a TIFF block.
#include "media/upright.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const int jpeg = upright::jpegOrientation(bytes);
    if (jpeg < 1 || jpeg > 8) std::abort();
    const int tiff = upright::tiffOrientation(bytes, 0, bytes.size());
    if (tiff < 0 || tiff > 8) std::abort();
    return 0;
}
