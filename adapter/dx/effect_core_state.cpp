// The state stream's body for both faces: laid out and taken apart by state_stream.h, under the
// core's lock. A body that is refused leaves the effect as it was and fails the load with
// VFW_E_INVALID_FILE_FORMAT, as a malformed header does. A save fails with the stream's write error,
// or with ERROR_FILE_TOO_LARGE for settings too large to be read back; the state then stays unsaved.
#include <vfwmsgs.h>

#include "effect_core.h"
#include "stream_bytes.h"

namespace plex {

int EffectCore::SizeMax()
{
    dshow::Locked locked(lock);
    return state::BodySize(host.get());
}

HRESULT EffectCore::WriteState(IStream* stream)
{
    dshow::Locked locked(lock);
    StreamBytes bytes(stream);
    const state::WriteResult result = state::WriteBody(host.get(), bytes);
    persist.SetDirty(true);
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

HRESULT EffectCore::ReadState(IStream* stream)
{
    dshow::Locked locked(lock);
    if (host) {
        StreamBytes bytes(stream);
        if (!state::ReadBody(*host, bytes)) {
            return VFW_E_INVALID_FILE_FORMAT;
        }
    }
    persist.SetDirty(true);
    return S_OK;
}

}  // namespace plex
