/*
 * Drives real Win32 windows for the page tests from the test thread. A PropertyFrame gives the
 * pages a visible top-level parent, and the pump functions run this thread's queue so that posted
 * mouse and key messages reach the pages' window procedures. TakePicture and SaveWindowPicture
 * copy what GDI shows into a Picture of 0x00RRGGBB pixels. ModalDriver runs on a second thread.
 * While the test thread sits inside a page's modal menu or dialog loop, which keeps dispatching
 * messages, the driver finds each expected window with EnumWindows and acts on it with posted
 * messages, so that the loop returns and the test goes on.
 */
#include "page_support.h"

#include <gtest/gtest.h>

#include <chrono>

#include "plugin_library.h"
#include "png_file.h"

namespace plexwrap_test {

namespace {

constexpr char kFrameClass[] = "PlexwrapTestPropertyFrame";
// How often, in milliseconds, the driver thread looks again for a step's window and checks whether
// the last window has closed.
constexpr int kPollMs = 20;

using Clock = std::chrono::steady_clock;

// Whole milliseconds since the given point, truncated; every timed loop here measures with it.
int ElapsedMs(Clock::time_point since)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Dispatches everything already queued for this thread and returns as soon as the queue is empty,
// without waiting for more.
void RunQueuedMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The real cursor is moved first, so code that reads the cursor position sees the same point as
// the message. lParam keeps client coordinates, so (30, 12) stays (30, 12) while the cursor goes
// to that point's screen position. The 15 ms pump lets the page handle the message before the
// caller goes on.
void PostMouse(HWND window, UINT message, WPARAM keys, int x, int y)
{
    POINT screen = {x, y};
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    PostMessageA(window, message, keys, MAKELPARAM(x, y));
    PumpMessages(15);
}

// What MatchWindow searches for; window stays null until a matching window is found.
struct FoundWindow {
    const ModalDriver::Step* step;
    HWND window;
};

// EnumWindows callback that skips windows of other processes and hidden ones. An empty class name
// or title in the step matches anything. Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK MatchWindow(HWND window, LPARAM context)
{
    auto* found = reinterpret_cast<FoundWindow*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) {
        return TRUE;
    }
    char className[64] = {};
    char title[256] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    if ((!found->step->className.empty() && found->step->className != className) ||
        (!found->step->title.empty() && found->step->title != title)) {
        return TRUE;
    }
    found->window = window;
    return FALSE;
}

// Clears whatever the page left open when a step times out. A popup menu gets Escape, and a dialog
// gets Cancel and then OK posted, so whichever of the two it acts on closes it. Returning TRUE
// visits every top-level window.
BOOL CALLBACK DismissModal(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
        if (std::string(className) == kMenuClass) {
            DismissMenu(window);
        } else if (std::string(className) == kDialogClass) {
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    return TRUE;
}

// Posts a press and a release straight to the window's queue, not through the system's input, so
// the menu sees them without the cursor or focus moving.
void PostKey(HWND window, WPARAM key)
{
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001U));
}

// MN_GETHMENU asks a popup menu window for the menu it shows.
HMENU MenuOf(HWND menuWindow)
{
    return reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
}

}  // namespace

// Creates the frame visible at screen position (60, 60) and brings it to the front. It pumps 100
// ms so the frame is shown before a page is activated into it.
PropertyFrame::PropertyFrame(int width, int height)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kFrameClass;
    RegisterClassA(&windowClass);  // fails harmlessly after the first frame
    RECT area = {0, 0, width, height};
    // AdjustWindowRect grows the requested client size into the outer window size, so a request of
    // 420 by 300 gives a client area of exactly 420 by 300 inside the caption and borders.
    AdjustWindowRect(&area, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowExA(0, kFrameClass, "Plexwrap property page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60,
                             60, area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(window);
    PumpMessages(100);
}

// Destroying the frame also destroys the page windows inside it. The 20 ms pump lets the
// destruction messages run before the fixture asks the module whether it can unload.
PropertyFrame::~PropertyFrame()
{
    if (window) {
        DestroyWindow(window);
    }
    PumpMessages(20);
}

// Searches only direct children and returns the first of that class.
HWND PropertyFrame::Child(const char* className) const
{
    return FindWindowExA(window, nullptr, className, nullptr);
}

// Returns the size from GetPageInfo and frees the three strings the page allocated with the COM
// allocator. On failure it records a test failure and returns a zero size.
SIZE PageSize(IPropertyPage* page)
{
    PROPPAGEINFO info = {};
    if (FAILED(page->GetPageInfo(&info))) {
        ADD_FAILURE() << "the page gives no information";
        return {};
    }
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    return info.size;
}

// Dispatches at least once, even for 0 ms, sleeping 5 ms between rounds, and drains the queue a
// final time after the deadline.
void PumpMessages(int milliseconds)
{
    const auto start = Clock::now();
    do {
        RunQueuedMessages();
        Sleep(5);
    } while (ElapsedMs(start) < milliseconds);
    RunQueuedMessages();
}

// Checks the clock between single messages, so it returns within about one message of the
// deadline. An idle queue costs 1 ms sleeps, and with 0 ms nothing is dispatched.
void PumpFor(int milliseconds)
{
    const auto start = Clock::now();
    MSG message;
    while (ElapsedMs(start) < milliseconds) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            Sleep(1);
        }
    }
}

// done() is called once more after the loop, so a condition met in the last round or right at the
// timeout still counts.
bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto start = Clock::now();
    while (!done() && ElapsedMs(start) < timeoutMilliseconds) {
        RunQueuedMessages();
        Sleep(5);
    }
    return done();
}

void MouseDown(HWND window, int x, int y)
{
    PostMouse(window, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
}

void MouseMove(HWND window, int x, int y)
{
    PostMouse(window, WM_MOUSEMOVE, MK_LBUTTON, x, y);
}

void MouseUp(HWND window, int x, int y)
{
    PostMouse(window, WM_LBUTTONUP, 0, x, y);
}

void MouseMoveWith(HWND window, int x, int y, WPARAM keys)
{
    PostMouse(window, WM_MOUSEMOVE, keys, x, y);
}

// The delta is WHEEL_DELTA (120) per notch in the high word, with keys in the low word; for
// example, notches -2 gives -240. lParam carries the screen position, not client coordinates.
void MouseWheel(HWND window, int x, int y, int notches, WPARAM keys)
{
    POINT screen = {x, y};
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    HWND focus = GetFocus();
    PostMessageA(focus ? focus : window, WM_MOUSEWHEEL, MAKEWPARAM(keys, notches * WHEEL_DELTA),
                 MAKELPARAM(screen.x, screen.y));
    PumpMessages(15);
}

// Writes into the screenshot folder, ignoring CreateDirectoryA's failure when the folder already
// exists. Each 0x00RRGGBB pixel becomes the three bytes R, G, B in that order for WritePng.
bool Picture::Save(const std::string& name) const
{
    std::string folder = test::nativePath(KS_SCREENSHOT_DIR);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (std::uint32_t pixel : pixels) {
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    return WritePng(folder + "\\" + name + ".png", width, height, rgb);
}

namespace {

// Copies width x height pixels from the top left of a device context.
Picture CopyPixels(HDC screen, int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    // An empty or negative size gives an empty picture without touching GDI.
    if (picture.width <= 0 || picture.height <= 0) {
        return picture;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, 0, 0, SRCCOPY);
    // GdiFlush makes sure the batched BitBlt has written into bits before they are read.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    // The section holds width times height 32-bit pixels, rows from the top, so they copy straight
    // into Picture's layout.
    picture.pixels.assign(source, source + static_cast<std::size_t>(picture.width) * picture.height);
    // The top byte of a 32-bit BI_RGB pixel is not part of the colour. Clearing it lets pixels
    // compare equal to Rgb() values such as kSlate.
    for (std::uint32_t& pixel : picture.pixels) {
        pixel &= 0x00FFFFFFU;
    }
    // The previous bitmap goes back into the memory DC before the section is deleted, because a
    // bitmap still selected into a DC can't be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

}  // namespace

// GetClientRect's left and top are 0, so right and bottom serve as width and height for the client
// DC's copy.
Picture TakePicture(HWND window)
{
    RECT area = {};
    GetClientRect(window, &area);
    HDC screen = GetDC(window);
    Picture picture = CopyPixels(screen, area.right, area.bottom);
    ReleaseDC(window, screen);
    return picture;
}

// GetWindowDC covers the whole window, caption and frame included, so the size comes from
// GetWindowRect rather than the client rectangle.
bool SaveWindowPicture(HWND window, const std::string& name)
{
    Sleep(300);
    RECT area = {};
    GetWindowRect(window, &area);
    HDC screen = GetWindowDC(window);
    const Picture picture = CopyPixels(screen, area.right - area.left, area.bottom - area.top);
    ReleaseDC(window, screen);
    return picture.Save(name);
}

// The thread starts in the initializer list and calls Run at once. steps and stepTimeoutMs are
// declared before thread, so they are set before Run reads them, and that member order must stay.
ModalDriver::ModalDriver(std::vector<Step> steps, int stepTimeoutMs)
    : steps(std::move(steps)), stepTimeoutMs(stepTimeoutMs), thread([this] { Run(); })
{
}

// join blocks until Run has gone through its steps or given up. Finding and closing are each
// bounded by the step timeout, so Run always ends.
ModalDriver::~ModalDriver()
{
    thread.join();
}

// Pumps this thread's messages while it waits. The budget is one step timeout per step plus two;
// for example, 8000 ms and 3 steps give 40000 ms. It returns true only when every step ran.
bool ModalDriver::Wait()
{
    PumpUntil([this] { return Finished(); }, stepTimeoutMs * static_cast<int>(steps.size() + 2));
    return StepsDone() == static_cast<int>(steps.size());
}

void ModalDriver::Run()
{
    // Steps run strictly in order, and each one gets its own timeout for finding its window.
    for (const Step& step : steps) {
        FoundWindow found = {&step, nullptr};
        const auto start = Clock::now();
        while (found.window == nullptr && ElapsedMs(start) < stepTimeoutMs) {
            Sleep(kPollMs);
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&found));
        }
        // A step that finds nothing dismisses any open menus and dialogs of this process and ends
        // the driver. Later steps don't run, so StepsDone stays below the number of steps.
        if (found.window == nullptr) {
            EnumWindows(DismissModal, 0);
            break;
        }
        Sleep(150);  // let the window finish showing itself
        step.action(found.window);
        // The next step's window may have the same class: wait for this one to go first.
        const auto closing = Clock::now();
        while (IsWindow(found.window) && IsWindowVisible(found.window) &&
               ElapsedMs(closing) < stepTimeoutMs) {
            Sleep(kPollMs);
        }
        // A step counts as done once its action ran, even if its window was still open when the
        // closing wait ran out.
        ++done;
    }
    // Set after the loop whether all steps ran or one timed out, so Wait stops pumping either way.
    finished = true;
}

// Reads the texts by position. Separators give empty strings, and texts longer than 127 characters
// are cut.
std::vector<std::string> MenuEntries(HWND menuWindow)
{
    std::vector<std::string> entries;
    HMENU menu = MenuOf(menuWindow);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        entries.emplace_back(text);
    }
    return entries;
}

// GetMenuItemID gives each entry's command identifier, or (UINT)-1 for an entry that opens a
// submenu.
std::vector<UINT> MenuCommands(HWND menuWindow)
{
    std::vector<UINT> commands;
    HMENU menu = MenuOf(menuWindow);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        commands.push_back(GetMenuItemID(menu, i));
    }
    return commands;
}

std::vector<bool> MenuChecks(HWND menuWindow)
{
    std::vector<bool> checks;
    HMENU menu = MenuOf(menuWindow);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        checks.push_back((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0);
    }
    return checks;
}

// Presses Down position + 1 times, then Return. With no entry highlighted when the menu opens, the
// first Down highlights entry 0, so position 2 takes three presses.
void ChooseMenuEntry(HWND menuWindow, int position)
{
    for (int i = 0; i <= position; ++i) {
        PostKey(menuWindow, VK_DOWN);
    }
    PostKey(menuWindow, VK_RETURN);
}

void DismissMenu(HWND menuWindow)
{
    PostKey(menuWindow, VK_ESCAPE);
}

// Texts over 255 characters come back cut, and a missing control gives an empty string.
std::string ControlText(HWND dialog, int id)
{
    char text[256] = {};
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// Sets the whole text at once; no key messages reach the control.
void TypeInto(HWND dialog, int id, const std::string& text)
{
    SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posts the BN_CLICKED notification that the button would send its parent, so the dialog acts as
// if clicked while the button itself gets no mouse input.
void PressButton(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Changes only this key's entry (0x80 means down) in this thread's state array; every other key
// keeps its state.
void HoldKey(int key, bool down)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[key] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

std::string MessageText(HWND box)
{
    // The message box shows its text in a static control of identifier 0xFFFF.
    constexpr int kMessageTextId = 0xFFFF;
    return ControlText(box, kMessageTextId);
}

void ChooseFileName(HWND dialog, const std::string& name)
{
    // The explorer-style dialog keeps the name in a combo box (cmb13), the older one in an edit
    // control (edt1).
    constexpr int kNameCombo = 0x47C;
    constexpr int kNameEdit = 0x480;
    HWND field = GetDlgItem(dialog, kNameCombo);
    if (!field) {
        field = GetDlgItem(dialog, kNameEdit);
    }
    // The text is set and the OK click is posted without waiting, so the dialog closes when its
    // own loop handles the click.
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    PressButton(dialog, IDOK);
}

}  // namespace plexwrap_test
