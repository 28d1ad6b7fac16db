// The digests the five effects gave before they answered the extension opcodes (see
// early_opcodes_identity_test.cpp), one table per build: the Linux build, the 32-bit and the
// 64-bit Windows build.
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
#if defined(_WIN64)
#include "effect_digests_win64.inc"
#elif defined(_WIN32)
#include "effect_digests_win32.inc"
#else
#include "effect_digests_native.inc"
#endif
    };
    for (const NamedDigests& entry : kTable) {
        if (std::strcmp(entry.name, name) == 0) {
            return &entry.digests;
        }
    }
    return nullptr;
}
