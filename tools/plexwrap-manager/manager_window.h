// The manager's window: a dialog of our own resources in which the user picks a folder, scans it
// (on a thread of its own, with a progress bar, the library being looked at and a Cancel button),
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
// Starts a scan of the folder shown in the window (as its Scan button does). The scan runs on a
// thread of its own and reports to the window through its messages; the list is filled when it ends.
void ScanInWindow(HWND window);
// Whether the window's scan is still running (its end is a message still to be handled).
bool ScanRunning(HWND window);

// Shows the window and runs the message loop until it is closed; returns the exit status.
int RunManagerWindow(HINSTANCE instance, const WrapConfig& config, const std::string& probeProgram,
                     const std::string& folder, bool scanAtStart);

}  // namespace plex::manager
