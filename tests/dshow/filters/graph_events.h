// Events a graph reported before the current run: thrown away, so that a run waits for its own.
#pragma once

#include <control.h>

namespace plex::dshow::testing {

inline void DiscardPendingEvents(IMediaEvent* events)
{
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
    }
}

}  // namespace plex::dshow::testing
