// Writing a preset or bank file so that a failure never destroys a file: the VstHost writes into a
// new temporary file in the folder of the chosen path, which replaces the chosen file only when it
// is complete; a failed write removes the temporary file and leaves the chosen path as it was. In a
// folder where no new file can be made (an existing, writable file in a folder without the right to
// create files), the temporary file goes to the system's temporary folder and, once complete, is
// copied into the chosen file in place.
#pragma once

#include <windows.h>

#include <cstdio>

namespace plex {

class VstHost;

struct SettingsFileResult {
    enum class Outcome { Written, RefusedByHost, Failed };
    Outcome outcome = Outcome::Failed;
    DWORD error = 0;  // the system's error code of a failure (0 when the system gave none)
};

// Failed when the file could not be created or written in full; RefusedByHost when the host
// refused to write it (the host has then told the user why).
SettingsFileResult WriteSettingsFile(VstHost& host, void (VstHost::*save)(std::FILE*), const char* path);

// Tells the user, over owner, that path could not be saved, with the system's reason for error.
void ShowSaveFailure(HWND owner, const char* path, DWORD error);

}  // namespace plex
