// Writing a preset or bank file so that a failure never destroys a file: the VstHost writes into a
// new temporary file in the folder of the chosen path, which replaces the chosen file only when it
// is complete; a failed write removes the temporary file and leaves the chosen path as it was.
#pragma once

#include <cstdio>

namespace plex {

class VstHost;

// False when the file could not be created or written in full, or the host refused to write it
// (the host has then told the user why).
bool WriteSettingsFile(VstHost& host, void (VstHost::*save)(std::FILE*), const char* path);

}  // namespace plex
