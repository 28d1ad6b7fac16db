// BackgroundScan: a folder scan on a thread of its own, so that the window that started it stays
// responsive while every library is probed (up to the probe's time limit each). The thread tells the
// window of its progress with posted messages: kProgressMessage before each library (Current() says
// which) and kFinishedMessage at the end. Cancel ends the probe under way and the scan; the object's
// destruction cancels the scan and waits for its thread, so the thread never outlives it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "critical_section.h"
#include "probe.h"
#include "scoped_handle.h"

namespace plex::manager {

class BackgroundScan {
public:
    static constexpr UINT kProgressMessage = WM_APP + 1;
    static constexpr UINT kFinishedMessage = WM_APP + 2;

    struct Progress {
        std::size_t index = 0;  // the library being probed, from 0
        std::size_t count = 0;  // the libraries found
        std::string file;
    };

    BackgroundScan(HWND window, std::string probeProgram, std::string folder, bool recursive,
                   unsigned timeoutMs);
    ~BackgroundScan();
    BackgroundScan(const BackgroundScan&) = delete;
    BackgroundScan& operator=(const BackgroundScan&) = delete;

    // Starts the thread; false when it cannot be started.
    bool Start();
    void Cancel();
    bool Cancelled() const;
    Progress Current() const;
    // Once kFinishedMessage has arrived: waits for the thread's end and hands over the results (those
    // of the libraries probed before a cancellation, when the scan was cancelled).
    std::vector<ProbeResult> Finish();

private:
    static DWORD WINAPI Run(void* self);

    HWND window;
    std::string probeProgram;
    std::string folder;
    bool recursive;
    unsigned timeoutMs;
    KernelHandle cancel;
    KernelHandle thread;
    mutable dshow::CriticalSection lock;
    Progress progress;                 // under lock
    std::vector<ProbeResult> results;  // the thread's until it has ended
};

}  // namespace plex::manager
