/*
 * Runs the strip window: its procedure finds the AdapterPage in the window's user data, lets the
 * page paint, and turns a left-button release into a click that opens the file menu, program menu
 * or rename dialog depending on x. ModalRun marks the page modal for as long as that menu or
 * dialog runs. PaintStripWindow draws the background bitmap, spread to the strip's width, and the
 * current program's name.
 */
#include "strip_window.h"

#include <windowsx.h>

#include "adapter_page.h"
#include "effect_core.h"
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
// The bitmap's parts when it is spread over a wider strip: its left part as it is, one column of
// its plain band stretched, its right end (the mark) at the strip's right end.
constexpr int kLeftPart = 250;
constexpr int kPlainColumn = 300;
constexpr int kRightEnd = 20;

bool Inside(ClickZone zone, int x)
{
    // Both ends belong to the zone, so x 31 and x 51 both open the file menu.
    return x >= zone.left && x <= zone.right;
}

AdapterPage* AttachedPage(HWND window)
{
    return reinterpret_cast<AdapterPage*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

VstHost* LinkedHost(AdapterPage* page)
{
    EffectCore* core = page != nullptr ? page->Core() : nullptr;
    return core != nullptr ? core->Host() : nullptr;
}

// Marks the page as showing a menu or dialog while one runs.
class ModalRun {
public:
    // The destructor clears the mark on every way out of Click.
    explicit ModalRun(AdapterPage& page) : page(page) { page.SetModal(true); }
    ~ModalRun() { page.SetModal(false); }
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

private:
    AdapterPage& page;
};

void Click(HWND window, AdapterPage& page, int x)
{
    // LinkedHost gives null when the page has no core or the core no host; then no zone responds.
    VstHost* host = LinkedHost(&page);
    // A click that reaches the strip while its menu or dialog is up starts no second one.
    if (host == nullptr || page.InModal()) {
        return;
    }
    ModalRun run(page);
    if (Inside(kFileMenuZone, x)) {
        ShowFileMenu(page, window);
    } else if (Inside(kProgramMenuZone, x)) {
        ShowProgramMenu(*host, window);
    } else if (Inside(kRenameZone, x)) {
        RenameCurrentProgram(*host, page.TopWindow());
    }
}

void DrawBackground(HDC dc, HBITMAP background, int width)
{
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, background);
    if (width <= kStripBitmapWidth) {
        BitBlt(dc, 0, 0, kStripBitmapWidth, kStripHeight, memory, 0, 0, SRCCOPY);
    } else {
        BitBlt(dc, 0, 0, kLeftPart, kStripHeight, memory, 0, 0, SRCCOPY);
        // For a 600-pixel strip: columns 0 to 249 as they are, column 300 stretched over 330
        // pixels from x 250, and the bitmap's last 20 columns at x 580.
        StretchBlt(dc, kLeftPart, 0, width - kRightEnd - kLeftPart, kStripHeight, memory, kPlainColumn, 0, 1,
                   kStripHeight, SRCCOPY);
        BitBlt(dc, width - kRightEnd, 0, kRightEnd, kStripHeight, memory, kStripBitmapWidth - kRightEnd, 0,
               SRCCOPY);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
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
        // Repainted after every release, so a program chosen or renamed in the menu or dialog
        // shows at once.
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
        RECT client = {};
        GetClientRect(strip, &client);
        DrawBackground(dc, background, client.right);
    }
    if (host != nullptr) {
        // The module's panel font is selected for the name and the previous font restored before
        // the context is released.
        HGDIOBJ previousFont = SelectObject(dc, Module().panelFont);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        char name[80] = {};
        host->GetProgramName(host->GetProgram(), name);
        name[sizeof name - 1] = '\0';
        RECT box = kProgramNameBox;
        // DT_END_ELLIPSIS shortens a name too long for the 127-pixel box (x 73 to 200) with an
        // ellipsis.
        DrawTextA(dc, name, -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, previousFont);
    }
    ReleaseDC(strip, dc);
}

}  // namespace plex
