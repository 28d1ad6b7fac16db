/*
 * Storage management and cursor arithmetic for DelayLine. allocate and release pair up with the
 * blocks from line_storage. lag and readPosition work on sample indices counted from the start of
 * the storage, adding the length once when the writer has wrapped past the reader.
 */
#include "delay_line.h"

#include <cstring>

#include "line_storage.h"

bool DelayLine::allocate(std::int32_t length)
{
    release();
    // Larger lengths would overflow the 32-bit byte count 4 * length.
    if (length <= 0 || length > INT32_MAX / 4) {
        return false;
    }
    samples = second::obtainZeroedStorage(4 * length);
    if (samples == nullptr) {
        return false;
    }
    byteSize = 4 * length;
    begin = samples;
    end = samples + length;
    writePos = begin;
    readPos = begin;
    return true;
}

void DelayLine::clear()
{
    if (samples != nullptr) {
        std::memset(samples, 0, static_cast<std::size_t>(byteSize));
    }
}

void DelayLine::release()
{
    second::releaseStorage(samples);
    samples = nullptr;
    byteSize = 0;
    begin = end = writePos = readPos = nullptr;
}

std::int32_t DelayLine::lag() const
{
    if (samples == nullptr) {
        return 0;
    }
    const auto lagSamples = static_cast<std::int32_t>(writePos - readPos);
    // Example: with length 100, the writer at 5 and the reader at 95, the difference -90 becomes
    // -90 + 100 = 10.
    return lagSamples < 0 ? lagSamples + length() : lagSamples;
}

float* DelayLine::readPosition(float* w, float* r, std::int32_t d) const
{
    if (samples == nullptr) {
        return nullptr;
    }
    const std::int32_t n = length();
    const auto wi = static_cast<std::int32_t>(w - samples);
    const auto ri = static_cast<std::int32_t>(r - samples);
    const std::int32_t current = wi < ri ? wi - ri + n : wi - ri;
    if (current == d) {
        return r;
    }
    // A negative delay would put the cursor ahead of the writer, outside the line.
    const std::int32_t delay = d < 0 ? 0 : (d >= n ? n - 1 : d);
    const std::int32_t index = wi - delay;
    return samples + (index < 0 ? index + n : index);
}
