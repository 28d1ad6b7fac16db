// EventHandle: an owned manual-reset Win32 event.
#pragma once

#include <windows.h>

namespace plex::dshow::testing {

class EventHandle {
public:
    EventHandle() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~EventHandle()
    {
        if (handle) {
            CloseHandle(handle);
        }
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;

    void Set() { SetEvent(handle); }
    void Reset() { ResetEvent(handle); }
    // True when the event is set within milliseconds.
    bool Wait(DWORD milliseconds) { return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0; }

private:
    HANDLE handle;
};

}  // namespace plex::dshow::testing
