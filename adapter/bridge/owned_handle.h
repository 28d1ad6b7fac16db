// OwnedHandle: a kernel object handle (event, file mapping, process) closed when its owner goes;
// MappedView: a view of a file mapping, unmapped likewise.
#pragma once

#include <windows.h>

namespace plex::bridge {

// Move-only owner of one HANDLE, where null means empty. Moving leaves the source empty, so the
// handle is closed exactly once.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        // Without the self-move guard, Reset would close the handle and then keep the closed
        // value.
        if (this != &other) {
            Reset(other.handle);
            other.handle = nullptr;
        }
        return *this;
    }

    HANDLE Get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    // The held handle is closed before the replacement is stored, so passing Get() would leave a
    // closed handle behind.
    void Reset(HANDLE replacement = nullptr)
    {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
        handle = replacement;
    }

private:
    HANDLE handle = nullptr;
};

// Has copying deleted and declares no move operations, so a view stays with the object that mapped
// it until Reset or destruction unmaps it.
class MappedView {
public:
    MappedView() = default;
    explicit MappedView(void* view) : view(view) {}
    ~MappedView() { Reset(); }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    void* Get() const { return view; }
    void Reset(void* replacement = nullptr)
    {
        if (view != nullptr) {
            UnmapViewOfFile(view);
        }
        view = replacement;
    }

private:
    void* view = nullptr;
};

}  // namespace plex::bridge
