/*
 * Decodes image bytes to 32-bit BGRA and encodes bitmaps as PNG through the Windows Imaging
 * Component, using in-memory streams. Each public call creates its own factory, so COM must be
 * initialised on the calling thread. Intermediate objects are released on every return path, but a
 * returned IWICBitmapSource carries a reference that the caller must release. Failure shows as
 * null or an empty string.
 */
#include "runner/image_codec_win.h"

#include <objbase.h>
#include <shlwapi.h>

namespace fenk::runner {
namespace {

// Releases a COM pointer at the end of a scope.
template <typename T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    // For an empty holder: a pointer already in p would be overwritten without being released.
    T** out() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

IWICImagingFactory* factory() {
    IWICImagingFactory* f = nullptr;
    CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IWICImagingFactory, reinterpret_cast<void**>(&f));
    return f;
}

IWICBitmapSource* toBgra(IWICImagingFactory* f, IWICBitmapSource* source) {
    Com<IWICFormatConverter> converter;
    if (FAILED(f->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return nullptr;
    IWICBitmapSource* result = nullptr;
    // Adds a reference of its own, so the converter outlives the holder above; result stays null
    // if the query fails.
    converter->QueryInterface(IID_IWICBitmapSource, reinterpret_cast<void**>(&result));
    return result;
}

}  // namespace

IWICBitmapSource* Image::DecodeBgra(std::string_view bytes) {
    Com<IWICImagingFactory> f{factory()};
    if (!f) return nullptr;
    Com<IStream> stream{
        SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), UINT(bytes.size()))};
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    // Only frame 0 is read, so an image with several frames gives its first.
    if (!stream ||
        FAILED(f->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnLoad,
                                          decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())))
        return nullptr;
    return toBgra(f.p, frame.p);
}

std::string Image::EncodePng(IWICBitmapSource* source) {
    Com<IWICImagingFactory> f{factory()};
    if (!f || !source) return {};
    Com<IStream> stream{SHCreateMemStream(nullptr, 0)};
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    UINT width = 0, height = 0;
    // A variable because SetPixelFormat may write back a different format that the encoder
    // supports.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // The order matters: size and format are set before the pixels are written, and the frame is
    // committed before the encoder. The first failure skips the rest.
    if (!stream || FAILED(f->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
        FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.out(), nullptr)) ||
        FAILED(frame->Initialize(nullptr)) || FAILED(source->GetSize(&width, &height)) ||
        FAILED(frame->SetSize(width, height)) || FAILED(frame->SetPixelFormat(&format)) ||
        FAILED(frame->WriteSource(source, nullptr)) || FAILED(frame->Commit()) ||
        FAILED(encoder->Commit()))
        return {};
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    std::string png(std::size_t(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    ULONG read = 0;
    // Encoding moved the stream position, so it goes back to 0 first; a short read counts as
    // failure.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(png.data(), ULONG(png.size()), &read)) || read != png.size())
        return {};
    return png;
}

// Takes ownership of the bitmap: it is deleted whether or not encoding succeeds, so the caller
// must not use it afterwards.
std::string Image::PngFromBitmap(HBITMAP bitmap) {
    std::string png;
    Com<IWICImagingFactory> f{factory()};
    Com<IWICBitmap> wic;
    // GDI drawing often leaves alpha bytes at 0; ignoring alpha keeps such a bitmap from coming
    // out transparent.
    if (f &&
        SUCCEEDED(f->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, wic.out()))) {
        Com<IWICBitmapSource> bgra{toBgra(f.p, wic.p)};
        if (bgra) png = EncodePng(bgra.p);
    }
    DeleteObject(bitmap);
    return png;
}

}  // namespace fenk::runner
