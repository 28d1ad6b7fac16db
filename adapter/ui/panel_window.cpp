#include "panel_window.h"

#include <windowsx.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "module_state.h"
#include "resource_ids.h"
#include "vst_host.h"

namespace plex {

namespace {

constexpr COLORREF kTextColour = RGB(51, 51, 102);
constexpr int kJumpLimit = 100;
constexpr int kTextTop = 2;
constexpr int kTextBottom = 12;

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
    DrawTextA(dc, text, -1, &box, DT_CENTER | DT_SINGLELINE);
}

HBITMAP LoadPanelBitmap(int id)
{
    return LoadBitmapA(Module().module, MAKEINTRESOURCEA(id));
}

// Effects write at most a few characters into these texts; the last byte stays a terminator.
void Terminate(std::array<char, 32>& text)
{
    text.back() = '\0';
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
        host->GetParameterLabel(i, labels[row].data());
        host->GetParameterDisplay(i, displays[row].data());
        host->GetParameterName(i, names[row].data());
        Terminate(labels[row]);
        Terminate(displays[row]);
        Terminate(names[row]);
    }
    needsPaint = true;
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
    Text& display = displays[row];
    display.fill('\0');
    std::memcpy(display.data(), "        ", 8);
    if (effect != nullptr) {
        host->GetParameterDisplay(index, display.data());
        Terminate(display);
    }
    values[row] = value;
    InvalidateRect(window, nullptr, FALSE);
    needsPaint = true;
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

void PanelWindow::Press(int x, int y)
{
    SetCapture(window);
    POINT cursor = {};
    GetCursorPos(&cursor);
    lastX = cursor.x;
    lastY = cursor.y;
    // A press above the first row (possible while the mouse is captured) selects nothing either.
    selected = y >= 0 ? y / kRowHeight : -1;
    if (selected >= 0 && selected < count) {
        InvalidateRect(window, nullptr, FALSE);
    } else {
        selected = -1;
    }
}

void PanelWindow::Drag()
{
    if (selected == -1) {
        return;
    }
    POINT cursor = {};
    GetCursorPos(&cursor);
    const int dx = cursor.x - lastX;
    float& value = values[static_cast<std::size_t>(selected)];
    if (std::abs(dx) < kJumpLimit) {
        value += static_cast<float>(dx) / static_cast<float>(kBarWidth);
    }
    if (value < 0.0F) {
        value = 0.0F;
    } else if (value > 1.0F) {
        value = 1.0F;
    }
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
    if (selected != -1) {
        InvalidateRect(window, nullptr, FALSE);
    }
    selected = -1;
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
    const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    if (!panel) {
        return result;
    }
    switch (message) {
    case WM_PAINT:
        panel->Paint();
        break;
    case WM_LBUTTONDOWN:
        panel->Press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_MOUSEMOVE:
        panel->Drag();
        break;
    case WM_LBUTTONUP:
        panel->Release();
        break;
    default:
        break;
    }
    return result;
}

}  // namespace plex
