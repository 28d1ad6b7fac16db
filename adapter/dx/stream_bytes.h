// An IStream as the state stream's ByteWriter and ByteReader. Write results are not examined; a
// read that fails or comes up short counts only the bytes it delivered.
#pragma once

#include <objidl.h>

#include <algorithm>
#include <climits>

#include "state_stream.h"

namespace plex {

class StreamBytes : public state::ByteWriter, public state::ByteReader {
public:
    explicit StreamBytes(IStream* stream) : stream(stream) {}

    void Write(const void* data, std::size_t size) override
    {
        stream->Write(data, static_cast<ULONG>(size), nullptr);
    }

    std::size_t Read(void* data, std::size_t size) override
    {
        std::size_t done = 0;
        auto* bytes = static_cast<unsigned char*>(data);
        while (done < size) {
            const auto piece = static_cast<ULONG>(std::min<std::size_t>(size - done, ULONG_MAX));
            ULONG got = 0;
            if (FAILED(stream->Read(bytes + done, piece, &got)) || got == 0) {
                break;
            }
            done += got;
        }
        return done;
    }

private:
    IStream* stream;
};

}  // namespace plex
