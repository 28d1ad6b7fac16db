// What kind of program file a candidate is, read from its headers without loading it: a 32-bit or
// 64-bit Windows library, a Windows file of another kind, or no Windows program file at all.
#pragma once

#include <string>

namespace plex::manager {

enum class LibraryKind {
    NotAProgram,   // no Windows program headers (a text file, a Linux library, a truncated file)
    NotALibrary,   // a Windows program that is not a library (an .exe)
    Library32,     // a 32-bit x86 library
    Library64,     // a 64-bit x86 library
    OtherMachine,  // a library for another processor (ARM and the like)
};

LibraryKind ReadLibraryKind(const std::string& path);

// The kind this program's own width loads.
constexpr LibraryKind kOwnWidth = sizeof(void*) == 8 ? LibraryKind::Library64 : LibraryKind::Library32;

// "32-bit", "64-bit" and the like, for messages.
const char* KindText(LibraryKind kind);

}  // namespace plex::manager
