// ComScope: COM initialised (multithreaded apartment) for the life of a test or a tool's run.
#pragma once

#include <objbase.h>

namespace plex::dshow::testing {

class ComScope {
public:
    ComScope() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(result)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result;
};

}  // namespace plex::dshow::testing
