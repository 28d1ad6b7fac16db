// Big-endian 32-bit integers and floats on binary file streams, as preset and bank files hold them.
// Every reader reports whether all of its bytes were there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace plex {

inline bool ReadBytes(std::FILE* stream, void* data, std::size_t size)
{
    if (size == 0) {
        return true;  // an empty chunk may come without a buffer
    }
    return std::fread(data, 1, size, stream) == size;
}

inline bool ReadBigEndian(std::FILE* stream, std::int32_t& value)
{
    unsigned char b[4];
    if (!ReadBytes(stream, b, sizeof b)) {
        return false;
    }
    value = static_cast<std::int32_t>((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                      (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]});
    return true;
}

inline bool ReadBigEndian(std::FILE* stream, float& value)
{
    std::int32_t bits = 0;
    if (!ReadBigEndian(stream, bits)) {
        return false;
    }
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

inline void WriteBytes(std::FILE* stream, const void* data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    std::fwrite(data, 1, size, stream);
}

inline void WriteBigEndian(std::FILE* stream, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    WriteBytes(stream, b, sizeof b);
}

inline void WriteBigEndian(std::FILE* stream, float value)
{
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteBigEndian(stream, bits);
}

}  // namespace plex
