#include "panel_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effect_text.h"
#include "module_state.h"
#include "resource_ids.h"
#include "vst_host.h"

namespace plex {

namespace {

constexpr COLORREF kTextColour = RGB(51, 51, 102);
constexpr int kJumpLimit = 100;
// The text's box: the font's whole cell (12 pixels), descenders included, above the bar's track.
constexpr int kTextTop = 0;
constexpr int kTextBottom = 13;
constexpr int kFineDivisor = 10;     // Shift held: a drag moves a tenth as far
constexpr float kWheelStep = 0.01F;  // Ctrl and one wheel notch
constexpr int kWheelRows = 3;        // rows scrolled by one wheel notch
// Posted to the panel's window when a parameter changed on any thread.
constexpr UINT kRefreshMessage = WM_APP + 0x51;
// After showing changes the panel waits this long before it shows more, so that a parameter
// automated thousands of times a second costs a few repaints a second, not a repaint each time.
constexpr UINT_PTR kRefreshTimer = 0x51;
constexpr UINT kRefreshPauseMs = 30;

struct TextColumn {
    int left;
    int right;
};
constexpr TextColumn kNameColumn = {16, 100};
constexpr TextColumn kDisplayColumn = {110, 180};
constexpr TextColumn kLabelColumn = {185, 230};

PanelWindow* AttachedPanel(HWND window)
{
    return reinterpret_cast<PanelWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void DrawRowText(HDC dc, const char* text, TextColumn column, int rowTop)
{
    RECT box = {column.left, rowTop + kTextTop, column.right, rowTop + kTextBottom};
    DrawTextA(dc, text, -1, &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
}

HBITMAP LoadPanelBitmap(int id)
{
    return LoadBitmapA(Module().module, MAKEINTRESOURCEA(id));
}

}  // namespace

PanelWindow::PanelWindow(HWND window, AEffect* effect, VstHost* host)
    : effect(effect), host(host), window(window), count(effect != nullptr ? effect->numParams : 0)
{
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PanelProc));
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    font = Module().panelFont;
    const auto rows = static_cast<std::size_t>(count > 0 ? count : 0);
    changed = std::vector<std::atomic<bool>>(rows);
    values.assign(rows, 0.0F);
    names.assign(rows, Text{});
    labels.assign(rows, Text{});
    displays.assign(rows, Text{});
    barBitmap = LoadPanelBitmap(kBarBitmapId);
    rowBitmap = LoadPanelBitmap(kRowBitmapId);
    selectedRowBitmap = LoadPanelBitmap(kSelectedRowBitmapId);

    for (std::int32_t i = 0; i < count; ++i) {
        const auto row = static_cast<std::size_t>(i);
        values[row] = effect->getParameter != nullptr ? effect->getParameter(effect, i) : 0.0F;
        // The effect writes each text into scratch room; the row keeps what fits.
        ReadEffectText(labels[row], [&](char* text) { host->GetParameterLabel(i, text); });
        ReadEffectText(displays[row], [&](char* text) { host->GetParameterDisplay(i, text); });
        ReadEffectText(names[row], [&](char* text) { host->GetParameterName(i, text); });
    }
    needsPaint = true;
    UpdateScrollBar();
}

PanelWindow::~PanelWindow()
{
    // The frame window outlives the panel for a moment; it must not reach a deleted panel.
    if (AttachedPanel(window) == this) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    }
    if (GetCapture() == window && window != nullptr) {
        ReleaseCapture();
    }
    KillTimer(window, kRefreshTimer);
    // The frame window lives on; its scroll bar goes with the panel.
    ShowScrollBar(window, SB_VERT, FALSE);
    for (HBITMAP bitmap : {barBitmap, rowBitmap, selectedRowBitmap}) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
}

void PanelWindow::OnEdit(std::int32_t index, float value)
{
    host->SetParameter(index, value);
    host->OnAutomate(index, value);
}

void PanelWindow::SetValue(std::int32_t index, float value)
{
    if (!ValidIndex(index)) {
        return;
    }
    const auto row = static_cast<std::size_t>(index);
    // Spaces stand where an effect that writes nothing leaves its display.
    ReadEffectText(displays[row], [&](char* text) {
        std::memcpy(text, "        ", 8);
        if (effect != nullptr) {
            host->GetParameterDisplay(index, text);
        }
    });
    values[row] = value;
    InvalidateRect(window, nullptr, FALSE);
    needsPaint = true;
}

void PanelWindow::ShowParameterValue(std::int32_t index, float /*value*/)
{
    if (!ValidIndex(index)) {
        return;
    }
    changed[static_cast<std::size_t>(index)].store(true);
    // One refresh on its way covers every row marked before it runs.
    if (!refreshPosted.exchange(true)) {
        PostMessageA(window, kRefreshMessage, 0, 0);
    }
}

void PanelWindow::ApplyChanges()
{
    // refreshPosted stays set until the pause is over: changes meanwhile are only marked.
    for (std::int32_t i = 0; i < count; ++i) {
        if (changed[static_cast<std::size_t>(i)].exchange(false)) {
            SetValue(i, host->GetParameter(i));
        }
    }
    SetTimer(window, kRefreshTimer, kRefreshPauseMs, nullptr);
}

void PanelWindow::EndRefreshPause()
{
    KillTimer(window, kRefreshTimer);
    refreshPosted.store(false);
    // Changes marked during the pause found no refresh to post: post it for them.
    const bool marked =
        std::any_of(changed.begin(), changed.end(), [](const auto& row) { return row.load(); });
    if (marked && !refreshPosted.exchange(true)) {
        PostMessageA(window, kRefreshMessage, 0, 0);
    }
}

void PanelWindow::Paint()
{
    // Default processing has validated the window; the panel draws all of it straight away.
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previousBitmap = SelectObject(memory, rowBitmap);
    for (std::int32_t i = 0; i < count; ++i) {
        const int top = RowTop(i);
        SelectObject(memory, i == selected ? selectedRowBitmap : rowBitmap);
        BitBlt(dc, 0, top, kRowWidth, kRowHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, barBitmap);
        const int barWidth = static_cast<int>(values[static_cast<std::size_t>(i)] * kBarWidth);
        BitBlt(dc, kBarLeft, top + kBarTop, barWidth, kBarHeight, memory, 0, 0, SRCCOPY);
    }
    SelectObject(memory, previousBitmap);
    DeleteDC(memory);
    // Beside and below the rows: the dialog colour, not whatever was there before.
    RECT client = {};
    GetClientRect(window, &client);
    const RECT beside = {kRowWidth, 0, client.right, client.bottom};
    const RECT below = {0, RowTop(count), kRowWidth, client.bottom};
    FillRect(dc, &beside, GetSysColorBrush(COLOR_BTNFACE));
    if (below.top < below.bottom) {
        FillRect(dc, &below, GetSysColorBrush(COLOR_BTNFACE));
    }

    HGDIOBJ previousFont = SelectObject(dc, font);
    SetTextColor(dc, kTextColour);
    SetBkMode(dc, TRANSPARENT);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const int top = RowTop(i);
        DrawRowText(dc, names[row].data(), kNameColumn, top);
        DrawRowText(dc, displays[row].data(), kDisplayColumn, top);
        DrawRowText(dc, labels[row].data(), kLabelColumn, top);
    }
    SelectObject(dc, previousFont);
    ReleaseDC(window, dc);
    needsPaint = false;
}

int PanelWindow::RowAt(int y) const
{
    // A point above the first row (possible while the mouse is captured) is on no row.
    const int content = y + scrollTop;
    return content >= 0 ? content / kRowHeight : -1;
}

void PanelWindow::Press(int x, int y)
{
    SetCapture(window);
    // The wheel goes to the window with the keyboard focus.
    SetFocus(window);
    POINT cursor = {};
    GetCursorPos(&cursor);
    lastX = cursor.x;
    lastY = cursor.y;
    selected = RowAt(y);
    if (selected >= 0 && selected < count) {
        InvalidateRect(window, nullptr, FALSE);
    } else {
        selected = -1;
    }
}

void PanelWindow::Drag(bool fine)
{
    if (selected == -1) {
        return;
    }
    POINT cursor = {};
    GetCursorPos(&cursor);
    const int dx = cursor.x - lastX;
    float& value = values[static_cast<std::size_t>(selected)];
    if (std::abs(dx) < kJumpLimit) {
        value += static_cast<float>(dx) / static_cast<float>(fine ? kBarWidth * kFineDivisor : kBarWidth);
    }
    value = std::clamp(value, 0.0F, 1.0F);
    OnEdit(selected, value);
    lastX = cursor.x;
    lastY = cursor.y;
    needsPaint = true;
    InvalidateRect(window, nullptr, FALSE);
}

void PanelWindow::Release()
{
    if (GetCapture() == window) {
        ReleaseCapture();
    }
    EndDrag();
}

void PanelWindow::EndDrag()
{
    if (selected != -1) {
        InvalidateRect(window, nullptr, FALSE);
    }
    selected = -1;
}

void PanelWindow::Wheel(WPARAM wParam, LPARAM lParam)
{
    wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = wheelRest / WHEEL_DELTA;
    wheelRest -= notches * WHEEL_DELTA;
    if (notches == 0) {
        return;
    }
    if ((GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) == 0) {
        ScrollTo(scrollTop - notches * kWheelRows * kRowHeight);
        return;
    }
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};  // screen coordinates
    ScreenToClient(window, &point);
    const int row = RowAt(point.y);
    if (!ValidIndex(row) || selected != -1) {
        return;
    }
    float& value = values[static_cast<std::size_t>(row)];
    value = std::clamp(value + static_cast<float>(notches) * kWheelStep, 0.0F, 1.0F);
    OnEdit(row, value);
    needsPaint = true;
    InvalidateRect(window, nullptr, FALSE);
}

void PanelWindow::Scroll(int request)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    const int page = static_cast<int>(info.nPage);
    switch (request) {
    case SB_LINEUP:
        ScrollTo(scrollTop - kRowHeight);
        break;
    case SB_LINEDOWN:
        ScrollTo(scrollTop + kRowHeight);
        break;
    case SB_PAGEUP:
        ScrollTo(scrollTop - page);
        break;
    case SB_PAGEDOWN:
        ScrollTo(scrollTop + page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        ScrollTo(info.nTrackPos);
        break;
    case SB_TOP:
        ScrollTo(0);
        break;
    case SB_BOTTOM:
        ScrollTo(ContentHeight());
        break;
    default:
        break;
    }
}

void PanelWindow::ScrollTo(int top)
{
    RECT client = {};
    GetClientRect(window, &client);
    const int limit = std::max(0, ContentHeight() - static_cast<int>(client.bottom));
    top = std::clamp(top, 0, limit);
    if (top == scrollTop) {
        return;
    }
    scrollTop = top;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = scrollTop;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    needsPaint = true;
    InvalidateRect(window, nullptr, FALSE);
}

void PanelWindow::UpdateScrollBar()
{
    RECT client = {};
    GetClientRect(window, &client);
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, ContentHeight() - 1);
    // Rows that fit need no bar: the system hides it when the page covers the range.
    info.nPage = static_cast<UINT>(std::max(0L, static_cast<long>(client.bottom)));
    info.nPos = scrollTop;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    // A taller window may leave fewer rows to scroll.
    GetClientRect(window, &client);
    const int limit = std::max(0, ContentHeight() - static_cast<int>(client.bottom));
    if (scrollTop > limit) {
        ScrollTo(limit);
    }
}

bool PanelWindow::HandleBefore(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEWHEEL:
        // Not passed on: default processing would hand the wheel to the property frame.
        Wheel(wParam, lParam);
        return true;
    case WM_VSCROLL:
        Scroll(LOWORD(wParam));
        return true;
    default:
        return false;
    }
}

void PanelWindow::HandleAfter(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        break;
    case WM_LBUTTONDOWN:
        Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_MOUSEMOVE:
        // The message's own keys, or the keyboard as it was when the message was made.
        Drag((wParam & MK_SHIFT) != 0 || GetKeyState(VK_SHIFT) < 0);
        break;
    case WM_LBUTTONUP:
        Release();
        break;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a menu, a dialog, the system): the drag is over.
        if (reinterpret_cast<HWND>(lParam) != window) {
            EndDrag();
        }
        break;
    case WM_SIZE:
        UpdateScrollBar();
        break;
    case kRefreshMessage:
        ApplyChanges();
        break;
    case WM_TIMER:
        if (wParam == kRefreshTimer) {
            EndRefreshPause();
        }
        break;
    default:
        break;
    }
}

LRESULT CALLBACK PanelWindow::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PanelWindow* panel = AttachedPanel(window);
    if (message == WM_CLOSE) {
        if (panel) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            panel->host->CloseEditor();
        }
        return 1;
    }
    if (panel && panel->HandleBefore(message, wParam, lParam)) {
        return 0;
    }
    const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    if (panel) {
        panel->HandleAfter(message, wParam, lParam);
    }
    return result;
}

}  // namespace plex
