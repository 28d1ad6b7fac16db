// DelayLine: a ring of 32-bit float samples with a write cursor and a read cursor that lags it by a
// whole number of samples. The length is fixed when the storage is obtained; the owner positions
// the read cursor once per processing call (readPosition) and then advances both cursors chunk by
// chunk (block_iteration.h), never testing for wrap-around per sample.
#pragma once

#include <cstdint>

class DelayLine {
public:
    DelayLine() = default;
    ~DelayLine() { release(); }
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Obtains zero-filled storage for length samples (any storage held before is given back) and
    // puts both cursors at the first sample. False when no storage could be obtained; the line then
    // has none and reads as empty.
    bool allocate(std::int32_t length);

    // Zeroes every stored sample; the cursors and the lag between them stay.
    void clear();

    // Gives the storage back; afterwards the line has none.
    void release();

    bool hasStorage() const { return samples != nullptr; }
    std::int32_t length() const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(byteSize) / 4U);
    }

    // Current lag of readPos behind writePos in samples, 0 to length - 1.
    std::int32_t lag() const;

    // Where the read cursor r must stand for a delay of d samples behind the write cursor w. A delay
    // already in force keeps r exactly where it is; otherwise d is limited to 0 .. length - 1 and the
    // cursor lands d samples behind w, wrapped into the line. Null when the line has no storage.
    float* readPosition(float* w, float* r, std::int32_t d) const;

    float* samples = nullptr;
    std::int32_t byteSize = 0;
    float* begin = nullptr;
    float* end = nullptr;
    float* writePos = nullptr;
    float* readPos = nullptr;
};
