// PanelWindow: the adapter's generic editor for an effect without one of its own. It takes over the
// editor frame's window and draws one 20-pixel row per parameter: a bitmap background, a value bar
// and the parameter's name, value text and unit label. Dragging a row sideways with the left button
// changes the parameter (200 pixels span the range) and reports the edit to the DirectX host.
#pragma once

#include <windows.h>

#include <array>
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
    void ShowParameterValue(std::int32_t index, float value) override { SetValue(index, value); }

    // The panel's own change: to the effect, then to the host as an automation gesture.
    virtual void OnEdit(std::int32_t index, float value);
    // A new value from the host: the bar and the value text follow it.
    virtual void SetValue(std::int32_t index, float value);
    virtual void Paint();
    virtual int Reserved(int) { return 0; }
    virtual int RowTop(int index) { return index * kRowHeight; }
    void Idle() {}

private:
    using Text = std::array<char, 32>;

    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Press(int x, int y);
    void Drag();
    void Release();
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
    std::vector<float> values;
    std::vector<Text> names;
    std::vector<Text> labels;
    std::vector<Text> displays;
};

}  // namespace plex
