// ScopedHandle: a kernel object, search or library handle closed by its own function when the object
// goes. Both null and INVALID_HANDLE_VALUE count as no handle, as the functions that open them
// report failure with one or the other.
#pragma once

#include <windows.h>

namespace plex::manager {

template <typename Handle, BOOL(WINAPI* Close)(Handle)> class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(Handle handle) : handle(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    Handle Get() const { return handle; }
    Handle* Out() { return &handle; }
    bool Valid() const
    {
        return handle != nullptr && reinterpret_cast<HANDLE>(handle) != INVALID_HANDLE_VALUE;
    }
    // Closes the handle now; false when closing failed.
    bool Reset()
    {
        const bool closed = !Valid() || Close(handle) != FALSE;
        handle = nullptr;
        return closed;
    }

private:
    Handle handle = nullptr;
};

using KernelHandle = ScopedHandle<HANDLE, CloseHandle>;
using SearchHandle = ScopedHandle<HANDLE, FindClose>;
using LibraryHandle = ScopedHandle<HMODULE, FreeLibrary>;

}  // namespace plex::manager
