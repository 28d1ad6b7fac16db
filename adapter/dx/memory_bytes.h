// The state stream's ByteWriter and ByteReader over memory: a growing byte vector and a fixed span.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "state_stream.h"

namespace plex::state {

// Appends each write to bytes and never reports failure.
class VectorWriter : public ByteWriter {
public:
    bool Write(const void* data, std::size_t size) override
    {
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
        return true;
    }

    std::vector<std::uint8_t> bytes;
};

class MemoryReader : public ByteReader {
public:
    MemoryReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::size_t Read(void* out, std::size_t wanted) override
    {
        // Copies as many of the wanted bytes as remain. Example: size 10, position 8 and 4 wanted
        // copy 2 and leave position at 10; every later read returns 0.
        const std::size_t count = std::min(wanted, size - position);
        if (count != 0) {
            std::memcpy(out, data + position, count);
        }
        position += count;
        return count;
    }

    // The bytes read so far, which shows how much of the span a body used.
    std::size_t Position() const { return position; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

}  // namespace plex::state
