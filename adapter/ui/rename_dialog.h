// The rename dialog (resource 163, "Program name"): edits the current program's name in a
// process-wide 80-byte buffer and gives the result (at most 23 characters) to the effect. OK
// applies the name; Escape, the close box and Alt+F4 cancel it.
#pragma once

#include <windows.h>

namespace plex {

class VstHost;

// Clears the dialog's buffer (every new page does).
void ClearProgramNameBuffer();
// Runs the dialog modally with owner (the page's top-level window) as its owner; the name is
// applied when the dialog ends with OK, changed or not.
void RenameCurrentProgram(VstHost& host, HWND owner);

}  // namespace plex
