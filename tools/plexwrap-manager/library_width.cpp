/*
 * Classifies a candidate library by reading only its DOS stub and its PE signature and file header
 * with stdio, without loading it. ReadLibraryKind opens the file through FileHandle and follows
 * the stub's pointer to the PE signature. It then checks the DLL characteristic bit and maps the
 * machine field to 32-bit, 64-bit or another processor. KindText turns each result into text for
 * messages.
 */
#include "library_width.h"

#include <cstdint>
#include <cstdio>

#include "file_handle.h"

namespace plex::manager {

namespace {

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kCharacteristicDll = 0x2000;

// Seeks, then reads exactly size bytes. A failed seek and a short read from a truncated file both
// count as failure.
bool ReadAt(std::FILE* file, long offset, void* bytes, std::size_t size)
{
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, size, file) == size;
}

// Builds a little-endian value whatever the host's byte order. The top byte is widened to unsigned
// before shifting by 24, so it never goes through a signed int.
std::uint32_t Little32(const unsigned char* b)
{
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint16_t Little16(const unsigned char* b)
{
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

}  // namespace

LibraryKind ReadLibraryKind(const std::string& path)
{
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return LibraryKind::NotAProgram;
    }
    unsigned char dos[64];
    if (!ReadAt(file.get(), 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
        return LibraryKind::NotAProgram;
    }
    // The stub keeps the file offset of the PE signature at 0x3C.
    const std::uint32_t headerOffset = Little32(dos + 0x3C);
    // The signature, then the file header: machine (2 bytes), ..., characteristics at 22.
    unsigned char header[24];
    // Offsets above 0x10000000 are refused before the cast to long. A huge value from a damaged
    // stub is therefore never wrapped negative or sought to.
    if (headerOffset > 0x10000000 ||
        !ReadAt(file.get(), static_cast<long>(headerOffset), header, sizeof header) || header[0] != 'P' ||
        header[1] != 'E' || header[2] != 0 || header[3] != 0) {
        return LibraryKind::NotAProgram;
    }
    // An .exe carries the same headers without the DLL bit, so it is told apart here before the
    // machine is looked at.
    if ((Little16(header + 22) & kCharacteristicDll) == 0) {
        return LibraryKind::NotALibrary;
    }
    // The machine field sits at offset 4, right after the four signature bytes.
    switch (Little16(header + 4)) {
    case kMachineI386:
        return LibraryKind::Library32;
    case kMachineAmd64:
        return LibraryKind::Library64;
    default:
        return LibraryKind::OtherMachine;
    }
}

const char* KindText(LibraryKind kind)
{
    switch (kind) {
    case LibraryKind::NotAProgram:
        return "not a Windows library";
    case LibraryKind::NotALibrary:
        return "a Windows program, not a library";
    case LibraryKind::Library32:
        return "32-bit";
    case LibraryKind::Library64:
        return "64-bit";
    case LibraryKind::OtherMachine:
        return "a library for another processor";
    }
    return "";
}

}  // namespace plex::manager
