/*
 * Builds a stable ClassId from a class kind and a display name by hashing a tagged text twice with
 * 64-bit FNV-1a. The first hash fills the first three fields, the second fills Data4, and fixed
 * version and variant bits are then forced in.
 */
#include "derived_class_id.h"

#include <cstdint>
#include <string>

namespace plex {

namespace {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;

std::uint64_t Fnv1a(const std::string& text, std::uint64_t hash)
{
    // Reading the bytes as unsigned char means bytes above 0x7F hash as 128 to 255, not as
    // sign-extended negative values.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

}  // namespace

ClassId DeriveClassId(ClassKind kind, const char* displayName)
{
    // Any kind other than Filter or Page reads as "dmo".
    const char* kindText = kind == ClassKind::Filter ? "filter" : kind == ClassKind::Page ? "page" : "dmo";
    const std::string text = std::string("plexwrap:") + kindText + ":" + displayName;
    const std::uint64_t h1 = Fnv1a(text, kFnvOffset);
    const std::uint64_t h2 = Fnv1a(text, h1);
    ClassId id = {};
    id.data1 = static_cast<std::uint32_t>(h1 >> 32);
    id.data2 = static_cast<std::uint16_t>(h1 >> 16);
    id.data3 = static_cast<std::uint16_t>((h1 & 0x0FFF) | 0x8000);
    for (int i = 0; i < 8; ++i) {
        id.data4[i] = static_cast<std::uint8_t>(h2 >> (56 - 8 * i));
    }
    // For example, a first byte of 0xFF becomes (0xFF & 0x3F) | 0x80 = 0xBF.
    id.data4[0] = static_cast<std::uint8_t>((id.data4[0] & 0x3F) | 0x80);
    return id;
}

}  // namespace plex
