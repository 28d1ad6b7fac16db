// The property page's status line (class "PlexwrapStatusClass"), below the strip of a page whose
// effect runs in its own process: it says so, or, once that process has stopped, why, with a
// "Restart" button. It looks at the effect every kStatusPollMs while it is shown.
#pragma once

#include <windows.h>

namespace plex {

class AdapterPage;

constexpr int kStatusHeight = 24;
constexpr UINT kStatusPollMs = 250;
constexpr int kStatusTextId = 1;
constexpr int kRestartButtonId = 2;
constexpr char kStatusClassName[] = "PlexwrapStatusClass";

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Makes the status line for page inside parent, with its text and (hidden) button.
HWND CreateStatusWindow(AdapterPage& page, HWND parent, int x, int y, int width);
// Shows text and the button when stopped; leaves the windows alone when nothing changed.
void ShowStatus(HWND status, const char* text, bool stopped);

}  // namespace plex
