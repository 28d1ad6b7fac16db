/*
 * Sets the module up on process attach and takes it down on detach. Attach builds the
 * configuration table from the module's path and its ini entries, clears the registering flag,
 * loads the strip bitmap, registers two window classes and creates the panel font. Detach clears
 * the table, unregisters those two classes and a third, and deletes the bitmap and font.
 */
#include "module_attach.h"

#include "ini_config.h"
#include "module_state.h"
#include "plugin_config.h"
#include "resource_ids.h"
#include "status_window.h"
#include "strip_window.h"

namespace plex {

namespace {

constexpr DWORD kModulePathChars = 255;

}  // namespace

void BuildConfigTable()
{
    // The buffer has one byte more than GetModuleFileNameA is given and starts zeroed, so a path
    // cut short at 255 characters still ends in a zero.
    char path[kModulePathChars + 1] = {};
    GetModuleFileNameA(Module().module, path, kModulePathChars);
    ConfigTable::Instance().Build(path, ReadIniEntries(path));
}

void AttachModule(HINSTANCE module)
{
    ModuleState& state = Module();
    state.module = module;
    BuildConfigTable();
    // Cleared only after the table is built; while the flag is set the core does not load the
    // effect.
    state.registering = false;
    state.stripBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(kStripBitmapId));

    WNDCLASSA windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = StripWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = "PanelClass";
    RegisterClassA(&windowClass);

    WNDCLASSA statusClass = {};
    statusClass.lpfnWndProc = StatusWindowProc;
    statusClass.hInstance = module;
    statusClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    statusClass.lpszClassName = kStatusClassName;
    RegisterClassA(&statusClass);

    // 12 pixels high, 4 wide, normal weight.
    state.panelFont = CreateFontA(12, 4, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

void DetachModule()
{
    ModuleState& state = Module();
    ConfigTable::Instance().Clear();
    // Classes registered by a library outlive it; none may keep a procedure in unloaded code.
    UnregisterClassA("PanelClass", state.module);
    UnregisterClassA(kStatusClassName, state.module);
    UnregisterClassA("TmpWindowClass", state.module);
    if (state.stripBitmap) {
        // Each handle is cleared once deleted, so a repeated detach deletes nothing twice.
        DeleteObject(state.stripBitmap);
        state.stripBitmap = nullptr;
    }
    if (state.panelFont) {
        DeleteObject(state.panelFont);
        state.panelFont = nullptr;
    }
}

}  // namespace plex
