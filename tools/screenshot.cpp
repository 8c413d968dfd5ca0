#include "tools/screenshot.h"

#include <oleacc.h>

#include "tools/png_encoder.h"

namespace zpInspect {
namespace {

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc()
    {
        if (dc) ReleaseDC(nullptr, dc);
    }
};

struct MemoryDc {
    HDC dc;
    explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
    ~MemoryDc()
    {
        if (dc) DeleteDC(dc);
    }
};

struct Bitmap {
    HBITMAP bitmap;
    Bitmap(HDC like, int w, int h) : bitmap(CreateCompatibleBitmap(like, w, h)) {}
    ~Bitmap()
    {
        if (bitmap) DeleteObject(bitmap);
    }
};

// The client area as the window prints it, over what the screen showed: pop-ups and other
// programs' windows above it then do not hide its own content.
void OverlayPrintedClient(HWND window, const RECT& windowRect, HDC screen, HDC target, HBITMAP targetBitmap)
{
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    if (client.right <= 0 || client.bottom <= 0) return;
    MemoryDc printed(screen);
    Bitmap printedBitmap(screen, client.right, client.bottom);
    if (!printed.dc || !printedBitmap.bitmap) return;
    const HGDIOBJ oldPrinted = SelectObject(printed.dc, printedBitmap.bitmap);
    if (PrintWindow(window, printed.dc, PW_CLIENTONLY)) {
        const HGDIOBJ oldTarget = SelectObject(target, targetBitmap);
        BitBlt(target, origin.x - windowRect.left, origin.y - windowRect.top, client.right, client.bottom, printed.dc, 0, 0,
               SRCCOPY);
        SelectObject(target, oldTarget);
    }
    SelectObject(printed.dc, oldPrinted);
}

// The caption as the system draws it: what the screen gives of the frame of a window that is
// not on top, or not drawn yet, is black.
void DrawTitleBar(HWND window, const RECT& windowRect, HDC target, HBITMAP targetBitmap)
{
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION)) return;
    TITLEBARINFO info = {sizeof info};
    if (!GetTitleBarInfo(window, &info) || (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN))) return;
    RECT caption = info.rcTitleBar;
    OffsetRect(&caption, -windowRect.left, -windowRect.top);
    if (caption.right <= caption.left || caption.bottom <= caption.top) return;
    const HGDIOBJ old = SelectObject(target, targetBitmap);
    const UINT active = GetForegroundWindow() == window ? DC_ACTIVE : 0;
    DrawCaption(window, target, &caption, active | DC_TEXT | DC_ICON | DC_GRADIENT);
    SelectObject(target, old);
}

}  // namespace

std::vector<std::uint8_t> CaptureWindowPng(HWND window)
{
    RECT r = {};
    if (!GetWindowRect(window, &r)) return {};
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return {};
    ScreenDc screen;
    if (!screen.dc) return {};
    MemoryDc memory(screen.dc);
    Bitmap bitmap(screen.dc, width, height);
    if (!memory.dc || !bitmap.bitmap) return {};
    const HGDIOBJ old = SelectObject(memory.dc, bitmap.bitmap);
    const bool copied = BitBlt(memory.dc, 0, 0, width, height, screen.dc, r.left, r.top, SRCCOPY) != FALSE;
    SelectObject(memory.dc, old);
    if (!copied) return {};
    DrawTitleBar(window, r, memory.dc, bitmap.bitmap);
    OverlayPrintedClient(window, r, screen.dc, memory.dc, bitmap.bitmap);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    if (!GetDIBits(memory.dc, bitmap.bitmap, 0, static_cast<UINT>(height), bgra.data(), &info, DIB_RGB_COLORS)) return {};
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3) {
        rgb[j] = bgra[i + 2];
        rgb[j + 1] = bgra[i + 1];
        rgb[j + 2] = bgra[i];
    }
    return EncodePng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgb);
}

}  // namespace zpInspect
