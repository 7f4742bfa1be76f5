// The Windows clipboard: "PNG" and CF_DIB for pictures, CF_HDROP with
// "Preferred DropEffect" for files. The clipboard is opened and closed within
// each call.
#include "runner/clipboard.h"

#include "runner/dib_format.h"
#include "runner/image_codec_win.h"
#include "runner/window_hook_win.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>

namespace fenk::runner {
namespace {

UINT pngFormat() {
    return RegisterClipboardFormatW(L"PNG");
}
UINT dropEffectFormat() {
    return RegisterClipboardFormatW(L"Preferred DropEffect");
}

std::string copyBlock(HANDLE handle) {
    std::string bytes;
    if (const void* data = handle ? GlobalLock(handle) : nullptr) {
        bytes.assign(static_cast<const char*>(data), GlobalSize(handle));
        GlobalUnlock(handle);
    }
    return bytes;
}

HGLOBAL blockWith(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

}  // namespace

std::string Clipboard::ReadPng() {
    if (!OpenClipboard(nullptr)) return {};
    std::string png;
    if (IsClipboardFormatAvailable(pngFormat())) {
        png = copyBlock(GetClipboardData(pngFormat()));
    } else if (IsClipboardFormatAvailable(CF_DIB)) {
        const std::string dib = copyBlock(GetClipboardData(CF_DIB));
        if (dib.size() >= dib::kInfoHeaderBytes) {
            if (IWICBitmapSource* source = Image::DecodeBgra(dib::bitmapFile(dib))) {
                png = Image::EncodePng(source);
                source->Release();
            }
        }
    }
    CloseClipboard();
    return png;
}

bool Clipboard::WriteImage(NativeWindow owner, std::string_view encoded) {
    IWICBitmapSource* source = Image::DecodeBgra(encoded);
    if (!source) return false;
    UINT width = 0, height = 0;
    source->GetSize(&width, &height);
    std::string pixels(std::size_t(width) * 4 * height, '\0');
    const HRESULT copied = source->CopyPixels(nullptr, width * 4, UINT(pixels.size()),
                                              reinterpret_cast<BYTE*>(pixels.data()));
    source->Release();
    if (FAILED(copied)) return false;

    HGLOBAL dibBlock = blockWith(dib::fromBgra(
        int(width), int(height), reinterpret_cast<const std::uint8_t*>(pixels.data())));
    HGLOBAL pngBlock = blockWith(std::string(encoded));
    if (!dibBlock || !pngBlock || !OpenClipboard(reinterpret_cast<HWND>(owner))) {
        if (dibBlock) GlobalFree(dibBlock);
        if (pngBlock) GlobalFree(pngBlock);
        return false;
    }
    EmptyClipboard();
    SetClipboardData(CF_DIB, dibBlock);
    SetClipboardData(pngFormat(), pngBlock);
    CloseClipboard();
    return true;
}

std::vector<std::string> Clipboard::ReadFiles() {
    std::vector<std::string> paths;
    if (!OpenClipboard(nullptr)) return paths;
    if (HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
            DragQueryFileW(drop, i, path.data(), UINT(path.size() + 1));
            paths.push_back(utf8FromWide(path));
        }
    }
    CloseClipboard();
    return paths;
}

bool Clipboard::WriteFiles(NativeWindow owner, const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    std::vector<std::u16string> wide;
    for (const std::string& path : paths) {
        const std::wstring w = wideFromUtf8(path);
        wide.emplace_back(w.begin(), w.end());
    }
    const DWORD copy = DROPEFFECT_COPY;
    HGLOBAL dropBlock = blockWith(dib::dropList(wide));
    HGLOBAL effectBlock = blockWith(std::string(reinterpret_cast<const char*>(&copy), sizeof copy));
    if (!dropBlock || !effectBlock || !OpenClipboard(reinterpret_cast<HWND>(owner))) {
        if (dropBlock) GlobalFree(dropBlock);
        if (effectBlock) GlobalFree(effectBlock);
        return false;
    }
    EmptyClipboard();
    SetClipboardData(CF_HDROP, dropBlock);
    SetClipboardData(dropEffectFormat(), effectBlock);
    CloseClipboard();
    return true;
}

std::int64_t Clipboard::sequenceNumber() {
    return GetClipboardSequenceNumber();
}

}  // namespace fenk::runner
