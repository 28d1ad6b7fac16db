// Small text helpers the effects share for their names, labels, displays and program names.
#pragma once

#include <cstdint>

namespace vst {

// Copies src into dst, cutting it so that at most capacity - 1 characters and the terminator are
// written.
void copyText(char* dst, const char* src, int capacity);

// printf into a host's display buffer, never writing more than kMaxDisplayLength bytes.
void formatDisplay(char* text, const char* format, double value);
void formatDisplay(char* text, const char* format, std::int32_t value);

// Converts value to an integer by truncation toward zero, then limits it to lo..hi. Values that are
// not numbers give lo, so a derived index never leaves its table whatever a host sends.
std::int32_t truncateToRange(double value, std::int32_t lo, std::int32_t hi);

}  // namespace vst
