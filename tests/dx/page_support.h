// Helpers of the property-page tests: a top-level window standing in for the host's property frame,
// the message loop, mouse input as a user produces it (the cursor moved on the screen, then the
// button and move messages through the window's queue), pictures of real windows (pixels and PNG
// screenshots under build/screenshots) and a driver that answers popup menus and modal dialogs from
// a thread of its own while the page's thread is inside them.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plexwrap_test {

// A visible top-level window whose client area the pages are activated into.
class PropertyFrame {
public:
    PropertyFrame(int width, int height);
    ~PropertyFrame();
    PropertyFrame(const PropertyFrame&) = delete;
    PropertyFrame& operator=(const PropertyFrame&) = delete;

    HWND Handle() const { return window; }
    // The first child of class className, or null.
    HWND Child(const char* className) const;

private:
    HWND window = nullptr;
};

// The size a property page asks its frame for.
SIZE PageSize(IPropertyPage* page);

// Runs this thread's message loop for the given time.
void PumpMessages(int milliseconds);
// Runs this thread's message loop for the given time and no longer, however many messages keep
// arriving (PumpMessages empties the queue before it looks at the clock).
void PumpFor(int milliseconds);
// Runs the message loop until done() or the timeout; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 10000);

// Mouse input at client coordinates of window: the cursor is moved there, then the message is
// posted as the system posts it and the message loop runs.
void MouseDown(HWND window, int x, int y);
void MouseMove(HWND window, int x, int y);
void MouseUp(HWND window, int x, int y);
// A move with the button held and extra keys (MK_SHIFT, MK_CONTROL) down, or with the button up.
void MouseMoveWith(HWND window, int x, int y, WPARAM keys);
// The wheel turned by notches (positive: away from the user) with the cursor at x, y of window and
// keys (MK_CONTROL, MK_SHIFT) held. Like the system, the message goes to the window with the
// keyboard focus, with the cursor's screen position.
void MouseWheel(HWND window, int x, int y, int notches, WPARAM keys = 0);

// The pixels of a window's client area as they are on the screen.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows from the top

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Keeps the picture as build/screenshots/<name>.png.
    bool Save(const std::string& name) const;
};
Picture TakePicture(HWND window);
// Keeps a picture of a dialog or message box, caption and frame included, as
// build/screenshots/<name>.png once its own thread has had time to paint it.
bool SaveWindowPicture(HWND window, const std::string& name);
constexpr std::uint32_t Rgb(int r, int g, int b)
{
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

// Answers the page's modal windows one after the other. Each step waits for a visible top-level
// window of this process of the given class (or any class when empty) and title (any when empty),
// then acts on it. Steps that find no window within the step timeout fail and end the driver, after
// dismissing whatever the page shows, so that the test goes on.
class ModalDriver {
public:
    using Action = std::function<void(HWND)>;
    struct Step {
        std::string className;
        std::string title;
        Action action;
    };

    explicit ModalDriver(std::vector<Step> steps, int stepTimeoutMs = 8000);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    bool Finished() const { return finished.load(); }
    // Steps that ran; equals the number of steps when all ran.
    int StepsDone() const { return done.load(); }
    // Runs the message loop until the driver has finished.
    bool Wait();

private:
    void Run();

    std::vector<Step> steps;
    int stepTimeoutMs;
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
    std::thread thread;
};

// Popup menus: the entries' texts, and choosing the entry at position (from 0) with the keyboard.
std::vector<std::string> MenuEntries(HWND menuWindow);
std::vector<UINT> MenuCommands(HWND menuWindow);
std::vector<bool> MenuChecks(HWND menuWindow);
void ChooseMenuEntry(HWND menuWindow, int position);
void DismissMenu(HWND menuWindow);

// Dialogs: the text of a control, typing into a control, pressing a button.
std::string ControlText(HWND dialog, int id);
void TypeInto(HWND dialog, int id, const std::string& text);
void PressButton(HWND dialog, int id);
// Holds a key down (or lets it go) in this thread's keyboard state, as GetKeyState reads it while
// the page handles the following messages.
void HoldKey(int key, bool down);

// A message box's text.
std::string MessageText(HWND box);
// The common file dialog: types a file name and presses its OK button.
void ChooseFileName(HWND dialog, const std::string& name);

constexpr const char* kMenuClass = "#32768";
constexpr const char* kDialogClass = "#32770";

}  // namespace plexwrap_test
