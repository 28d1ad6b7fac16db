/*
 * Bounded text copies, printf into host display buffers, and a truncating clamp that turns
 * parameter values into integers.
 */
#include "text_format.h"

#include <cmath>
#include <cstdio>

#include "audio_effect.h"

namespace vst {

void copyText(char* dst, const char* src, int capacity)
{
    if (dst == nullptr || capacity <= 0) {
        return;
    }
    int i = 0;
    if (src != nullptr) {
        for (; i < capacity - 1 && src[i] != '\0'; ++i) {
            dst[i] = src[i];
        }
    }
    // Reached for every non-null dst with positive capacity, so a null src gives an empty string.
    dst[i] = '\0';
}

void formatDisplay(char* text, const char* format, double value)
{
    if (text != nullptr) {
        std::snprintf(text, kMaxDisplayLength, format, value);
    }
}

void formatDisplay(char* text, const char* format, std::int32_t value)
{
    if (text != nullptr) {
        std::snprintf(text, kMaxDisplayLength, format, static_cast<int>(value));
    }
}

std::int32_t truncateToRange(double value, std::int32_t lo, std::int32_t hi)
{
    if (!(value >= lo)) {  // also catches NaN
        return lo;
    }
    // Clamping before the cast means an out-of-range double is never converted; 150.0 with hi 99
    // gives 99.
    if (value >= hi) {
        return hi;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace vst
