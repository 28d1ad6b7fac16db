// Zero-filled sample storage for the delay lines. On Windows the blocks come from the global memory
// allocator, elsewhere from the C library's allocator.
#pragma once

#include <cstdint>

namespace second {

// A zero-filled block of byteSize bytes, or null when none could be obtained (or byteSize is not
// positive).
float* obtainZeroedStorage(std::int32_t byteSize);

// Gives back a block from obtainZeroedStorage; null is accepted and ignored.
void releaseStorage(float* samples);

}  // namespace second
