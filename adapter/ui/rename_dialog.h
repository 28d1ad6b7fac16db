// The rename dialog (resource 163, "Program name"): edits the current program's name in a
// process-wide 80-byte buffer and gives the result (at most 23 characters) to the effect. It has
// no Cancel: only OK closes it.
#pragma once

#include <windows.h>

namespace plex {

class VstHost;

// Clears the dialog's buffer (every new page does).
void ClearProgramNameBuffer();
// Runs the dialog modally with owner as its owner; the name is applied afterwards, changed or not.
void RenameCurrentProgram(VstHost& host, HWND owner);

}  // namespace plex
