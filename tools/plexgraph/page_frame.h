// Shows a filter's property pages in the system's property frame (OleCreatePropertyFrame), as a
// DirectX host does when the user opens the effect's settings. Returns when the frame is closed.
#pragma once

#include <windows.h>

#include <strmif.h>

namespace plex::graph {

// S_OK after the frame was shown and closed; the failure of the frame or of the filter's page list.
HRESULT ShowPropertyFrame(IBaseFilter* filter, const wchar_t* caption);

}  // namespace plex::graph
