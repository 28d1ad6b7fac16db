#include "strip_window.h"

#include <windowsx.h>

#include "adapter_filter.h"
#include "adapter_page.h"
#include "module_state.h"
#include "preset_menus.h"
#include "rename_dialog.h"
#include "vst_host.h"

namespace plex {

namespace {

struct ClickZone {
    int left;
    int right;
};
constexpr ClickZone kFileMenuZone = {31, 51};
constexpr ClickZone kProgramMenuZone = {65, 214};
constexpr ClickZone kRenameZone = {219, 249};
constexpr int kNameX = 73;
constexpr int kNameY = 8;

bool Inside(ClickZone zone, int x)
{
    return x >= zone.left && x <= zone.right;
}

AdapterPage* AttachedPage(HWND window)
{
    return reinterpret_cast<AdapterPage*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

VstHost* LinkedHost(AdapterPage* page)
{
    AdapterFilter* filter = page != nullptr ? page->Filter() : nullptr;
    return filter != nullptr ? filter->Host() : nullptr;
}

void Click(HWND window, AdapterPage& page, int x)
{
    VstHost* host = LinkedHost(&page);
    if (host == nullptr) {
        return;
    }
    if (Inside(kFileMenuZone, x)) {
        ShowFileMenu(page, window);
    } else if (Inside(kProgramMenuZone, x)) {
        ShowProgramMenu(*host, window);
    } else if (Inside(kRenameZone, x)) {
        RenameCurrentProgram(*host, window);
    }
}

}  // namespace

LRESULT CALLBACK StripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AdapterPage* page = AttachedPage(window);
    switch (message) {
    case WM_SETFOCUS:
        return 0;
    case WM_PAINT:
        if (page) {
            page->PaintStrip();
            ValidateRect(window, nullptr);
        }
        break;
    case WM_LBUTTONUP:
        if (page) {
            Click(window, *page, GET_X_LPARAM(lParam));
        }
        InvalidateRect(window, nullptr, FALSE);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void PaintStripWindow(HWND strip, VstHost* host)
{
    HDC dc = GetDC(strip);
    if (HBITMAP background = Module().stripBitmap; background) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, background);
        BitBlt(dc, 0, 0, kStripBitmapWidth, kStripHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    if (host != nullptr) {
        HGDIOBJ previousFont = SelectObject(dc, Module().panelFont);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        char name[80] = {};
        host->GetProgramName(host->GetProgram(), name);
        name[sizeof name - 1] = '\0';
        TextOutA(dc, kNameX, kNameY, name, lstrlenA(name));
        SelectObject(dc, previousFont);
    }
    ReleaseDC(strip, dc);
}

}  // namespace plex
