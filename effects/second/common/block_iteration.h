// Block iteration over delay lines: a processing call is cut into chunks inside which no cursor
// reaches the end of its line, so the sample loops advance plain pointers without wrap-around
// tests; after each chunk the cursors that reached their line's end go back to its beginning.
#pragma once

#include <algorithm>
#include <cstdint>

#include "delay_line.h"

namespace second {

// Samples a cursor can advance before it reaches the end of its line.
inline std::int32_t samplesToEnd(const DelayLine& line, const float* cursor)
{
    return static_cast<std::int32_t>(line.end - cursor);
}

// The length of the next chunk: at most remaining, and short enough that neither cursor of any of
// the lines reaches its line's end inside it. 0 when a line has no storage.
template <class... Lines> std::int32_t chunkLength(std::int32_t remaining, const Lines&... lines)
{
    std::int32_t n = remaining;
    ((n = std::min({n, samplesToEnd(lines, lines.writePos), samplesToEnd(lines, lines.readPos)})), ...);
    return n;
}

// The longest run of samples in which nothing that the line's read cursor meets was written by its
// write cursor in the same run: the lag, or the whole length when the cursors coincide. Inside such
// a run a stage may read all its samples first and write them afterwards.
inline std::int32_t feedbackSpan(const DelayLine& line)
{
    const std::int32_t lag = line.lag();
    return lag > 0 ? lag : line.length();
}

// Moves both cursors of every line on by n samples (n no more than chunkLength allowed) and sets
// those that reached their line's end back to its beginning.
template <class... Lines> void advanceCursors(std::int32_t n, Lines&... lines)
{
    auto advance = [n](DelayLine& line) {
        line.writePos += n;
        line.readPos += n;
        if (line.writePos == line.end) {
            line.writePos = line.begin;
        }
        if (line.readPos == line.end) {
            line.readPos = line.begin;
        }
    };
    (advance(lines), ...);
}

}  // namespace second
