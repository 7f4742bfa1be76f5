// The count as an overlay icon on the taskbar button, drawn with GDI+.
#include "runner/taskbar_badge.h"

#include "runner/window_hook_win.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <utility>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace fenk::runner {
namespace {

// 99 stays "99", while 100 becomes "99+".
std::wstring badgeText(int count) {
    return count > 99 ? L"99+" : std::to_wstring(count);
}

// The caller owns the returned icon and must free it with DestroyIcon. It is null if the
// conversion fails.
HICON drawBadge(int count) {
    using namespace Gdiplus;
    HICON icon = nullptr;
    Bitmap bitmap(32, 32, PixelFormat32bppARGB);
    {
        // The inner scope ends the drawing before the bitmap is turned into an icon.
        Graphics graphics(&bitmap);
        graphics.SetSmoothingMode(SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
        graphics.Clear(Color(0, 0, 0, 0));
        SolidBrush red(Color(0xFF, 0xE5, 0x39, 0x35));
        SolidBrush white(Color(0xFF, 0xFF, 0xFF, 0xFF));
        graphics.FillEllipse(&red, 0, 0, 31, 31);
        const std::wstring text = badgeText(count);
        // Longer text gets a smaller font to fit the 32-pixel disc: "7" is drawn at 19, "42" at 15
        // and "99+" at 11.
        const REAL size = text.size() == 1 ? 19.0f : text.size() == 2 ? 15.0f : 11.0f;
        FontFamily family(L"Segoe UI");
        Font font(&family, size, FontStyleBold, UnitPixel);
        StringFormat format;
        format.SetAlignment(StringAlignmentCenter);
        format.SetLineAlignment(StringAlignmentCenter);
        graphics.DrawString(text.c_str(), -1, &font, RectF(0, 1, 32, 32), &format, &white);
    }
    bitmap.GetHICON(&icon);
    return icon;
}

}  // namespace

struct TaskbarBadge::Impl {
    HWND window = nullptr;
    HICON icon = nullptr;
    ULONG_PTR gdiplusToken = 0;
};

TaskbarBadge::TaskbarBadge(NativeWindow window) : d_(std::make_unique<Impl>()) {
    d_->window = reinterpret_cast<HWND>(window);
    Gdiplus::GdiplusStartupInput input;
    // GDI+ has to be running before drawBadge() creates its first object; the token is needed to
    // shut it down.
    Gdiplus::GdiplusStartup(&d_->gdiplusToken, &input, nullptr);
}

TaskbarBadge::~TaskbarBadge() {
    if (d_->icon) DestroyIcon(d_->icon);
    Gdiplus::GdiplusShutdown(d_->gdiplusToken);
}

bool TaskbarBadge::Set(int count, const std::string& description) {
    ITaskbarList3* taskbar = nullptr;
    // Needs COM initialised on the calling thread. Both failure exits come before the stored icon
    // is touched, so the old badge stays valid.
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&taskbar))))
        return false;
    if (FAILED(taskbar->HrInit())) {
        taskbar->Release();
        return false;
    }
    // The old icon is kept until the taskbar has been given its replacement, and destroyed only
    // then. With a count below 1 the new handle stays null, which clears the overlay.
    HICON previous = std::exchange(d_->icon, nullptr);
    if (count >= 1) d_->icon = drawBadge(count);
    taskbar->SetOverlayIcon(d_->window, d_->icon, wideFromUtf8(description).c_str());
    if (previous) DestroyIcon(previous);
    taskbar->Release();
    return true;
}

}  // namespace fenk::runner
