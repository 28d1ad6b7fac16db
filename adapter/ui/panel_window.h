// PanelWindow: the adapter's generic editor for an effect without one of its own. It takes over the
// editor frame's window and draws one 20-pixel row per parameter: a bitmap background, a value bar
// and the parameter's name, value text and unit label. Dragging a row sideways with the left button
// changes the parameter (200 pixels span the range; with Shift held, 2000) and reports the edit to
// the DirectX host; so does the wheel with Ctrl held over a row, in steps of a hundredth. Rows that
// do not fit scroll: a vertical scroll bar and the plain wheel.
//
// Threads: the window and everything drawn live on the editor's thread. ShowParameterValue, the
// host's notice of a new value, comes from any thread: it marks the row and posts one refresh to
// the window, which reads the values current then and shows no more for a short pause.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "vst_host_owner.h"
#include "vst_interface.h"

namespace plex {

class VstHost;

class PanelWindow : public ParameterPanel {
public:
    static constexpr int kRowHeight = 20;
    static constexpr int kRowWidth = 240;
    static constexpr int kBarLeft = 20;
    static constexpr int kBarTop = 12;
    static constexpr int kBarWidth = 200;
    static constexpr int kBarHeight = 6;

    PanelWindow(HWND window, AEffect* effect, VstHost* host);
    ~PanelWindow() override;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    void* Window() const override { return window; }
    void ShowParameterValue(std::int32_t index, float value) override;

    // The panel's own change: to the effect, then to the host as an automation gesture.
    virtual void OnEdit(std::int32_t index, float value);
    // A new value from the host: the bar and the value text follow it.
    virtual void SetValue(std::int32_t index, float value);
    virtual void Paint();
    virtual int Reserved(int) { return 0; }
    // The row's top in the window, after scrolling.
    virtual int RowTop(int index) { return index * kRowHeight - scrollTop; }
    void Idle() {}

    // The rows' height: what the window needs to show every row without scrolling.
    int ContentHeight() const { return count * kRowHeight; }
    int ScrollTop() const { return scrollTop; }

private:
    using Text = std::array<char, 32>;

    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Handles what default processing must not see (scrolling, the wheel); true when handled.
    bool HandleBefore(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleAfter(UINT message, WPARAM wParam, LPARAM lParam);
    void Press(int x, int y);
    void Drag(bool fine);
    void Release();
    void EndDrag();
    void Wheel(WPARAM wParam, LPARAM lParam);
    void Scroll(int request);
    void ScrollTo(int top);
    void UpdateScrollBar();
    void ApplyChanges();
    void EndRefreshPause();
    int RowAt(int y) const;
    bool ValidIndex(std::int32_t index) const { return index >= 0 && index < count; }

    AEffect* effect;
    VstHost* host;
    HWND window;
    HBITMAP barBitmap = nullptr;
    HBITMAP rowBitmap = nullptr;
    HBITMAP selectedRowBitmap = nullptr;
    HFONT font = nullptr;
    int lastX = 0;
    int lastY = 0;
    std::int32_t count = 0;
    std::int32_t selected = -1;
    bool needsPaint = false;
    int scrollTop = 0;                       // pixels of the rows scrolled out above the window
    int wheelRest = 0;                       // wheel motion not yet turned into rows or steps
    std::vector<std::atomic<bool>> changed;  // rows told of a new value, not yet shown
    std::atomic<bool> refreshPosted{false};
    std::vector<float> values;
    std::vector<Text> names;
    std::vector<Text> labels;
    std::vector<Text> displays;
};

}  // namespace plex
