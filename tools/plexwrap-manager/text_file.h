// Whole small text files (Plexwrap.ini): read at once, and replaced so that a failed write never
// loses the old contents.
#pragma once

#include <string>

namespace plex::manager {

// The file's bytes; an absent file reads as empty. False when the file exists but cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

// Writes text into a temporary file beside path and moves it over path only once it is complete and
// flushed. On failure path is left as it was, the temporary file is removed, error says why and
// denied tells whether the system refused access (a folder only administrators may change, a
// read-only file).
bool ReplaceTextFile(const std::string& path, const std::string& text, std::string& error, bool& denied);

}  // namespace plex::manager
