// AdapterFilter's state stream: the body after the persistent-stream header, laid out and taken
// apart by state_stream.h, under filterLock. A body that is refused leaves the effect as it was and
// fails the load with VFW_E_INVALID_FILE_FORMAT, as a malformed header does. A save fails with the
// stream's write error, or with ERROR_FILE_TOO_LARGE for settings too large to be read back; the
// state then stays unsaved.
#include <vfwmsgs.h>

#include "adapter_filter.h"
#include "stream_bytes.h"

namespace plex {

int AdapterFilter::SizeMax()
{
    dshow::Locked lock(filterLock);
    return state::BodySize(host.get());
}

HRESULT AdapterFilter::WriteToStream(IStream* stream)
{
    dshow::Locked lock(filterLock);
    StreamBytes bytes(stream);
    const state::WriteResult result = state::WriteBody(host.get(), bytes);
    SetDirty(true);
    switch (result) {
    case state::WriteResult::Written:
        return S_OK;
    case state::WriteResult::TooLarge:
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    case state::WriteResult::WriteFailed:
        break;
    }
    return FAILED(bytes.WriteError()) ? bytes.WriteError() : E_FAIL;
}

HRESULT AdapterFilter::ReadFromStream(IStream* stream)
{
    dshow::Locked lock(filterLock);
    if (host) {
        StreamBytes bytes(stream);
        if (!state::ReadBody(*host, bytes)) {
            return VFW_E_INVALID_FILE_FORMAT;
        }
    }
    SetDirty(true);
    return S_OK;
}

}  // namespace plex
