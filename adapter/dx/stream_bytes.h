// An IStream as the state stream's ByteWriter and ByteReader. A write that fails or comes up short
// is kept as WriteError (the stream's own error, or STG_E_MEDIUMFULL for a short write); a read
// that fails or comes up short counts only the bytes it delivered.
#pragma once

#include <objidl.h>
#include <winerror.h>

#include <algorithm>
#include <climits>

#include "state_stream.h"

namespace plex {

class StreamBytes : public state::ByteWriter, public state::ByteReader {
public:
    explicit StreamBytes(IStream* stream) : stream(stream) {}

    bool Write(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::size_t done = 0;
        while (done < size) {
            const auto piece = static_cast<ULONG>(std::min<std::size_t>(size - done, ULONG_MAX));
            ULONG written = 0;
            const HRESULT hr = stream->Write(bytes + done, piece, &written);
            if (FAILED(hr) || written == 0) {
                writeError = FAILED(hr) ? hr : STG_E_MEDIUMFULL;
                return false;
            }
            done += written;
        }
        return true;
    }

    // The first write failure, or S_OK.
    HRESULT WriteError() const { return writeError; }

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
    HRESULT writeError = S_OK;
};

}  // namespace plex
