// Loads a built effect (a .so or a .dll) the way a host does: open the library, look up "main",
// call it with a host callback. The library is closed when the object goes away.
#pragma once

#include <string>

#include "vst_interface.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace test {

using EntryProc = AEffect* (*)(audioMasterCallback);

// A path as the platform's loader wants it: under wine a Unix path from the build becomes a path
// on drive Z:, which maps the Unix root.
inline std::string nativePath(std::string path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
#endif
    return path;
}

class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path)
    {
#if defined(_WIN32)
        handle = LoadLibraryA(nativePath(path).c_str());
#else
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~PluginLibrary()
    {
        if (handle != nullptr) {
#if defined(_WIN32)
            FreeLibrary(handle);
#else
            dlclose(handle);
#endif
        }
    }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const
    {
        return handle != nullptr;
    }

    void* symbol(const char* name) const
    {
        if (handle == nullptr) {
            return nullptr;
        }
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(handle, name));
#else
        return dlsym(handle, name);
#endif
    }

    EntryProc entry() const
    {
        return reinterpret_cast<EntryProc>(symbol("main"));
    }

private:
#if defined(_WIN32)
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
};

}  // namespace test
