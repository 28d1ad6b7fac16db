// The digests the five effects gave before they answered the extension opcodes (see
// early_opcodes_identity_test.cpp), taken from the Linux build, the 32-bit and the 64-bit Windows
// build of that time: all three gave the same digests.
#pragma once

#include <cstdint>
#include <cstring>

struct EffectDigests {
    std::uint64_t transcript;  // record, answers and buffers of opcodes 0 to 24 and 45
    std::uint64_t files;       // preset and bank files
    std::uint64_t state;       // the adapter's state stream body
    std::uint64_t render;      // renders in free and fixed blocks
};

struct NamedDigests {
    const char* name;
    EffectDigests digests;
};

inline const EffectDigests* RecordedDigests(const char* name)
{
    static const NamedDigests kTable[] = {
        {"KSTremolo",
         {0x1419881C5A16C7F6ULL, 0x81368AB8A97FB2B9ULL, 0xC5DDE9B7F93B5D73ULL, 0x2F26B5537FF7800AULL}},
        {"KSLoFi",
         {0xC5269450445AB82BULL, 0xF4AA7F4AEFFC2739ULL, 0x369B7139ED7BBB3DULL, 0x4B0A59065679305BULL}},
        {"KSOverdrive",
         {0x9673669268C2B2C6ULL, 0x94B1FD3336174DB1ULL, 0x5687D295256B7F3DULL, 0xBDC058E8CE4B8D1AULL}},
        {"Caromel",
         {0xFCAD279635D6429AULL, 0x107C40B0E56788BDULL, 0x6AE47A1CC6B3D3E7ULL, 0x85FEF1D75834C661ULL}},
        {"Vorlune",
         {0x9F519A0FDF45D672ULL, 0x8B7C77B3F325B481ULL, 0x68467DB569242CDCULL, 0xA9FA87F2D49E4F54ULL}},
    };
    for (const NamedDigests& entry : kTable) {
        if (std::strcmp(entry.name, name) == 0) {
            return &entry.digests;
        }
    }
    return nullptr;
}
