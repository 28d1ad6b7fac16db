// FilterSetup: what a filter tells the DirectShow filter mapper about itself (class, name, merit,
// pins with their media types), and the two calls that register and unregister it with the
// system's IFilterMapper2 in the legacy DirectShow filter category. A pin record is the mapper's own
// REGFILTERPINS and a media type its REGPINTYPES.
#pragma once

#include <windows.h>

#include <strmif.h>

namespace plex::dshow {

using SetupMediaType = REGPINTYPES;
using SetupPin = REGFILTERPINS;

struct FilterSetup {
    const CLSID* clsId;
    const WCHAR* name;
    DWORD merit;
    UINT pinCount;
    const SetupPin* pins;
};

// Both need COM to be initialised on the calling thread.
HRESULT RegisterFilterSetup(const FilterSetup& setup);
HRESULT UnregisterFilterSetup(const FilterSetup& setup);

}  // namespace plex::dshow
