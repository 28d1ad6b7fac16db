// Texts an effect writes into a buffer its host hands it: parameter names, labels and displays,
// program, effect and vendor names. VST 2 sets no size for any of them; the names are meant to be a
// few characters, but effects built elsewhere write 40, 60 or more, and some fill the buffer without
// a terminator. Every such buffer the adapter hands out is therefore kEffectTextSize bytes of
// zeroed scratch, and what the effect wrote is then cut to what the row, field or cache keeps.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace plex {

inline constexpr std::size_t kEffectTextSize = 256;

// Copies the terminated text into field (fieldSize bytes, at least 1), cut to fieldSize - 1
// characters and terminated.
inline void CutText(const char* text, char* field, std::size_t fieldSize)
{
    const std::size_t length = std::min(std::strlen(text), fieldSize - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Lets write(scratch) fill a zeroed scratch buffer of kEffectTextSize bytes (write may put text
// there first, which the effect may keep) and copies the result, terminated within the scratch
// buffer and cut to the field, into field (fieldSize bytes, at least 1).
template <typename Write> void ReadEffectText(char* field, std::size_t fieldSize, Write&& write)
{
    std::array<char, kEffectTextSize> scratch{};
    write(scratch.data());
    scratch.back() = '\0';
    CutText(scratch.data(), field, fieldSize);
}

template <std::size_t N, typename Write> void ReadEffectText(char (&field)[N], Write&& write)
{
    ReadEffectText(field, N, write);
}

template <std::size_t N, typename Write> void ReadEffectText(std::array<char, N>& field, Write&& write)
{
    ReadEffectText(field.data(), N, write);
}

}  // namespace plex
