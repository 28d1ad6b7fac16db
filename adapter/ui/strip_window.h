// The property page's strip window (class "PanelClass"), below the effect's editor or panel: it
// shows the current program's name, clipped to its field, and answers clicks at fixed places: the
// file menu at x 31 to 51, the program menu at 65 to 214 and the rename dialog at 219 to 249. Its
// background spans the page: on a page wider than the bitmap, the bitmap's plain middle is
// stretched and its right end drawn at the page's right end. One menu or dialog at a time.
#pragma once

#include <windows.h>

namespace plex {

class VstHost;

constexpr int kStripHeight = 26;
constexpr int kStripBitmapWidth = 450;

LRESULT CALLBACK StripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Draws the strip's background and, when there is a host, its current program's name.
void PaintStripWindow(HWND strip, VstHost* host);

// The program name's box: from its writing position to just before the field's arrow.
constexpr RECT kProgramNameBox = {73, 8, 200, kStripHeight};

}  // namespace plex
