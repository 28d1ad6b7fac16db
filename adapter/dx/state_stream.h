// The body of the filter's state stream, the part of a host project that holds the wrapped effect's
// settings (the persistent-stream header of 24 bytes comes before it). All integers are 32-bit
// little-endian, floats 32-bit IEEE little-endian.
//
// Chunk form, for an effect that keeps its programs as chunks:
//   body size (L + 24), chunk flag 1, L, the effect's bank chunk (L bytes),
//   current program, two reserved words written as 0.
// Parameter form, for every other effect, with P programs of N parameters:
//   body size (28 + P * (64 + 4N)), chunk flag 0, P, N,
//   P records of a zero-filled 64-byte program name and N values,
//   current program, two reserved words written as 0.
//
// An effect without programs but with parameters is written as one record (an empty name and its
// current values), which the reader hands back as its current values.
//
// Writing selects each program in turn to read its values and selects the current one again. The
// effect's chunk report is taken as an empty chunk when it makes no sense; a chunk, or a block of
// records, above kMaxStoredBytes is not written at all, since it could not be read back.
//
// Reading first takes the whole body apart into a StateBody and applies nothing unless that
// succeeds. A body is refused, leaving the effect as it was, when it ends before its current
// program word (only the two reserved words after it may be missing), when a count is below zero,
// when its chunk or its records exceed kMaxStoredBytes or the data present, or when a stored value
// is not a finite number. Finite values are limited to 0.0 to 1.0. Programs and parameters beyond
// the effect's own counts are read past and not applied, and a current program the effect does not
// have is not selected. Each program is selected before it is named, since an effect renames its
// current program; after a chunk the cached program names are asked for again.
//
// No COM here: the filter adapts its IStream to ByteWriter and ByteReader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stored_values.h"
#include "vst_host.h"

namespace plex::state {

inline constexpr std::size_t kNameBytes = 64;

class ByteWriter {
public:
    // Writes all size bytes of data; false when they could not all be written.
    virtual bool Write(const void* data, std::size_t size) = 0;

protected:
    ~ByteWriter() = default;
};

class ByteReader {
public:
    // Reads up to size bytes into data; returns how many were read (fewer only at the end).
    virtual std::size_t Read(void* data, std::size_t size) = 0;

protected:
    ~ByteReader() = default;
};

struct ProgramRecord {
    std::array<char, kNameBytes + 1> name;  // always zero-terminated
    std::vector<float> values;              // the values the effect takes, in parameter order
};

// A body taken apart, with only what the effect can take.
struct StateBody {
    bool chunkForm = false;
    std::vector<std::uint8_t> chunk;
    std::vector<ProgramRecord> programs;  // the first programs of the stream, up to the effect's count
    std::int32_t currentProgram = 0;
};

// What the effect holds: the limits a body is applied within.
struct EffectCounts {
    std::int32_t programs;
    std::int32_t parameters;
};

enum class WriteResult {
    Written,
    TooLarge,     // the effect's settings exceed kMaxStoredBytes; nothing was written
    WriteFailed,  // the writer failed; what it holds is incomplete
};

// The body size field for host's effect (for the chunk form this asks the effect for its chunk).
std::int32_t BodySize(VstHost* host);
// Writes the body for host's effect; a null host writes an empty parameter form.
WriteResult WriteBody(VstHost* host, ByteWriter& out);

// Takes a body apart; false when it is refused.
bool ParseBody(ByteReader& in, const EffectCounts& counts, StateBody& body);
// Hands a parsed body to the effect: names, values and chunk, then the current program.
void ApplyBody(VstHost& host, const StateBody& body, const EffectCounts& counts);
// ParseBody with host's counts, then ApplyBody; false (nothing applied) when refused.
bool ReadBody(VstHost& host, ByteReader& in);

}  // namespace plex::state
