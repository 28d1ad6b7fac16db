// The values the adapter's COM objects share across the process: the module handle, the count of
// live filters, pages and class factories, the registration flag, the strip bitmap and the panel
// font.
#pragma once

#include <windows.h>

#include <atomic>

namespace plex {

struct ModuleState {
    HINSTANCE module = nullptr;
    // Changed atomically: objects are created and released on the host's threads.
    std::atomic<long> objectCount{0};
    // True only inside DllRegisterServer and DllUnregisterServer.
    std::atomic<bool> registering{false};
    HBITMAP stripBitmap = nullptr;
    HFONT panelFont = nullptr;
};

ModuleState& Module();

// Counts its owner in objectCount while it lives; a member of every counted object.
class ObjectCount {
public:
    ObjectCount() { ++Module().objectCount; }
    ~ObjectCount() { --Module().objectCount; }
    ObjectCount(const ObjectCount&) = delete;
    ObjectCount& operator=(const ObjectCount&) = delete;
};

}  // namespace plex
