// What a stored setting may hold, for every reader and writer of preset files, bank files and the
// filter's state stream alike, so that whatever one of them writes the others read back.
#pragma once

#include <cmath>
#include <cstdint>

namespace plex {

// The largest effect chunk, and the largest block of parameter records, that is written or read:
// far beyond any effect's settings, small enough that a damaged size cannot ask for an absurd
// amount of memory. Readers also never hold more than the data actually present.
inline constexpr std::int32_t kMaxStoredBytes = 64 << 20;

// A stored parameter value as an effect may take it: false for a value that is not a finite number
// (the file is damaged); a finite value is limited to 0.0 to 1.0.
inline bool StoredParameterValue(float stored, float& value)
{
    if (!std::isfinite(stored)) {
        return false;
    }
    value = stored < 0.0F ? 0.0F : (stored > 1.0F ? 1.0F : stored);
    return true;
}

// The size of the chunk an effect reported, or 0 when its answer makes no sense (no data, or a
// size below one byte).
inline std::int32_t SaneChunkSize(std::int32_t size, const void* data)
{
    return size > 0 && data != nullptr ? size : 0;
}

}  // namespace plex
