// The capture window "FenkRegionCapture": a topmost popup over the virtual
// screen that shows a frozen, dimmed copy of it and lets the user drag a
// rectangle. It runs in the runner's own message loop.
#include "runner/region_capture.h"

#include "runner/image_codec_win.h"

#include <windows.h>

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace fenk::runner {
namespace {

constexpr wchar_t kClassName[] = L"FenkRegionCapture";
constexpr wchar_t kTitle[] = L"Zolva \u622a\u56fe";
constexpr wchar_t kHint[] =
    L" \u62d6\u52a8\u9f20\u6807\u9009\u62e9\u622a\u56fe\u533a\u57df\uff0c\u6309 Esc \u53d6\u6d88 ";
// Out of 255: black at 110 leaves 145/255 of each channel, so 200 becomes about 114.
constexpr BYTE kDimAlpha = 110;
constexpr COLORREF kFrameColour = RGB(42, 171, 238);
// In pixels; a drag shorter than this in either direction counts as a stray click.
constexpr int kMinSelection = 4;

// Set once the window exists and cleared by finish. WM_NCDESTROY also reads it to decide whether
// it frees the state.
bool gOpen = false;
bool gClassRegistered = false;

// One capture: the plain and the dimmed copy of the screen, and the two ends of the drag in client
// coordinates. Start allocates it; once gOpen is set, the window's destruction frees it.
struct State {
    RegionCapture::Callback callback;
    int originX = 0, originY = 0, width = 0, height = 0;
    HDC shotDc = nullptr, dimDc = nullptr;
    HBITMAP shotBitmap = nullptr, dimBitmap = nullptr;
    HGDIOBJ previousShot = nullptr, previousDim = nullptr;
    int startX = 0, startY = 0, endX = 0, endY = 0;
    bool dragging = false;
    // While off, paint shows the hint instead of a selection.
    bool selectionShown = false;

    // Orders the ends, so a drag may go any way: from (300, 200) to (100, 250) gives left 100, top
    // 200, right 300, bottom 250.
    RECT selection() const {
        return {std::min(startX, endX), std::min(startY, endY), std::max(startX, endX),
                std::max(startY, endY)};
    }
    ~State() {
        // A bitmap cannot be deleted while selected into a DC, so the DCs go first.
        if (shotDc) SelectObject(shotDc, previousShot), DeleteDC(shotDc);
        if (dimDc) SelectObject(dimDc, previousDim), DeleteDC(dimDc);
        if (shotBitmap) DeleteObject(shotBitmap);
        if (dimBitmap) DeleteObject(dimBitmap);
    }
};

void drawLabel(HDC dc, int x, int y, const std::wstring& text) {
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, OPAQUE);
    TextOutW(dc, x, y, text.c_str(), int(text.size()));
}

// Builds the frame off screen, dimmed copy first and the plain pixels of the selection over it,
// then copies it to the window in one step to avoid flicker.
void paint(HWND window, State& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HDC buffer = CreateCompatibleDC(dc);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would have no colour.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, s.width, s.height);
    HGDIOBJ oldBitmap = SelectObject(buffer, bitmap);
    BitBlt(buffer, 0, 0, s.width, s.height, s.dimDc, 0, 0, SRCCOPY);
    HFONT font =
        CreateFontW(-MulDiv(15, GetDeviceCaps(dc, LOGPIXELSY), 96), 0, 0, 0, FW_NORMAL, FALSE,
                    FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei UI");
    HGDIOBJ oldFont = SelectObject(buffer, font);
    if (s.selectionShown) {
        RECT r = s.selection();
        BitBlt(buffer, r.left, r.top, r.right - r.left, r.bottom - r.top, s.shotDc, r.left, r.top,
               SRCCOPY);
        HBRUSH frame = CreateSolidBrush(kFrameColour);
        // Two one-pixel frames outside the selection, covering none of it: for left 100 they are
        // drawn at 98 and 99.
        InflateRect(&r, 2, 2);
        FrameRect(buffer, &r, frame);
        InflateRect(&r, -1, -1);
        FrameRect(buffer, &r, frame);
        DeleteObject(frame);
        const RECT sel = s.selection();
        const std::wstring size = std::to_wstring(sel.right - sel.left) + L" \u00d7 " +
                                  std::to_wstring(sel.bottom - sel.top);
        // Above the selection, or just inside it when there is no room: top 100 puts the label at
        // 76, top 10 at 14.
        drawLabel(buffer, sel.left, sel.top < 24 ? sel.top + 4 : sel.top - 24, size);
    } else {
        POINT cursor;
        GetCursorPos(&cursor);
        // From screen to client coordinates: with the origin at -1920, a cursor at -1000 puts the
        // hint at 936.
        drawLabel(buffer, cursor.x - s.originX + 16, cursor.y - s.originY + 16, kHint);
    }
    BitBlt(dc, 0, 0, s.width, s.height, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, oldFont);
    SelectObject(buffer, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(buffer);
    EndPaint(window, &ps);
}

// Cuts the picture from the undimmed copy while the state still exists, and moves the callback out
// before the window goes. Neither s nor the window may be used after DestroyWindow.
void finish(HWND window, State& s, bool accept) {
    HBITMAP picture = nullptr;
    if (accept) {
        const RECT r = s.selection();
        if (r.right - r.left >= 2 && r.bottom - r.top >= 2) {
            picture = CreateCompatibleBitmap(s.shotDc, r.right - r.left, r.bottom - r.top);
            HDC dc = CreateCompatibleDC(s.shotDc);
            HGDIOBJ old = SelectObject(dc, picture);
            BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, s.shotDc, r.left, r.top, SRCCOPY);
            SelectObject(dc, old);
            DeleteDC(dc);
        }
    }
    RegionCapture::Callback callback = std::move(s.callback);
    DestroyWindow(window);  // frees the state
    // Cleared after DestroyWindow, because WM_NCDESTROY frees the state only while this is set,
    // and before the callback, which may then start a new capture.
    gOpen = false;
    if (callback) callback(picture ? Image::PngFromBitmap(picture) : std::string());
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* s = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state.
    if (!s) return DefWindowProcW(window, message, wParam, lParam);
    // These macros keep the sign, which a plain LOWORD would lose. Only the mouse messages use the
    // values.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
        case WM_PAINT:
            paint(window, *s);
            return 0;
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_CROSS));
            return TRUE;
        case WM_ERASEBKGND:
            // Reported as erased, since paint covers the whole window.
            return TRUE;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) finish(window, *s, false);
            return 0;
        case WM_MOUSEMOVE:
            if (s->dragging) s->endX = x, s->endY = y;
            // Repainted without a drag too, because the hint follows the cursor.
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            s->dragging = s->selectionShown = true;
            s->startX = s->endX = x;
            s->startY = s->endY = y;
            SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP:
            // The button may have been pressed before this window opened.
            if (!s->dragging) return 0;
            ReleaseCapture();
            s->dragging = false;
            s->endX = x, s->endY = y;
            // A drag 3 wide and 50 high ends here: the hint returns and the user can try again.
            if (std::abs(s->endX - s->startX) < kMinSelection ||
                std::abs(s->endY - s->startY) < kMinSelection) {
                s->selectionShown = false;
                InvalidateRect(window, nullptr, FALSE);
            } else {
                finish(window, *s, true);
            }
            return 0;
        case WM_RBUTTONUP:
            finish(window, *s, false);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            // A callback never called is dropped with the state. A window that
            // failed to come up leaves its state to Start.
            if (gOpen) delete s;
            return DefWindowProcW(window, message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace

bool RegionCapture::Start(Callback callback) {
    if (gOpen) return false;
    if (!gClassRegistered) gClassRegistered = registerClass();

    auto* s = new State;
    s->callback = std::move(callback);
    s->originX = GetSystemMetrics(SM_XVIRTUALSCREEN);
    s->originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    s->width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    s->height = GetSystemMetrics(SM_CYVIRTUALSCREEN);

    HDC screen = GetDC(nullptr);
    s->shotDc = CreateCompatibleDC(screen);
    s->dimDc = CreateCompatibleDC(screen);
    s->shotBitmap = CreateCompatibleBitmap(screen, s->width, s->height);
    s->dimBitmap = CreateCompatibleBitmap(screen, s->width, s->height);
    s->previousShot = SelectObject(s->shotDc, s->shotBitmap);
    s->previousDim = SelectObject(s->dimDc, s->dimBitmap);
    // Copied before the window is created, so it cannot appear in its own picture. CAPTUREBLT
    // includes layered windows.
    BitBlt(s->shotDc, 0, 0, s->width, s->height, screen, s->originX, s->originY,
           SRCCOPY | CAPTUREBLT);
    ReleaseDC(nullptr, screen);

    BitBlt(s->dimDc, 0, 0, s->width, s->height, s->shotDc, 0, 0, SRCCOPY);
    HDC black = CreateCompatibleDC(s->dimDc);
    // A single black pixel, stretched over the whole copy by AlphaBlend, does the dimming.
    HBITMAP pixel = CreateCompatibleBitmap(s->dimDc, 1, 1);
    HGDIOBJ oldPixel = SelectObject(black, pixel);
    SetPixel(black, 0, 0, RGB(0, 0, 0));
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, kDimAlpha, 0};
    AlphaBlend(s->dimDc, 0, 0, s->width, s->height, black, 0, 0, 1, 1, blend);
    SelectObject(black, oldPixel);
    DeleteObject(pixel);
    DeleteDC(black);

    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, kTitle, WS_POPUP,
                                  s->originX, s->originY, s->width, s->height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), s);
    if (!window) {
        // With gOpen still false, WM_NCDESTROY has not freed the state, so it is deleted here. The
        // callback is moved out first to survive that.
        Callback failed = std::move(s->callback);
        delete s;
        failed({});
        return true;
    }
    gOpen = true;
    ShowWindow(window, SW_SHOW);
    // Esc arrives as WM_KEYDOWN only while this window has the keyboard focus.
    SetForegroundWindow(window);
    SetFocus(window);
    return true;
}

bool RegionCapture::isOpen() {
    return gOpen;
}

}  // namespace fenk::runner
