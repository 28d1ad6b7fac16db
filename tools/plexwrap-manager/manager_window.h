// The manager's window: a dialog of our own resources in which the user picks a folder, scans it,
// sees each library's name, unique ID, inputs/outputs, editor and file (or why it was skipped),
// wraps or unwraps effects in Plexwrap.ini and registers or unregisters the adapter.
#pragma once

#include <windows.h>

#include <string>

#include "wrap_config.h"

namespace plex::manager {

// Creates the window (modeless, shown) without running a message loop; null on failure. The window
// ends its thread's message loop (PostQuitMessage) when it is closed.
HWND CreateManagerWindow(HINSTANCE instance, const WrapConfig& config, const std::string& probeProgram,
                         const std::string& folder);
// Scans the folder shown in the window (as its Scan button does).
void ScanInWindow(HWND window);

// Shows the window and runs the message loop until it is closed; returns the exit status.
int RunManagerWindow(HINSTANCE instance, const WrapConfig& config, const std::string& probeProgram,
                     const std::string& folder, bool scanAtStart);

}  // namespace plex::manager
