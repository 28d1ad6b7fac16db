/*
 * Runs ScanFolder on a thread started by Start and keeps the latest progress under lock,
 * announcing each change to the window with a posted message. A manual-reset event serves as the
 * cancel flag and is passed down to ScanFolder and its probes. results is written only by the
 * thread and is read by Finish after it has waited for the thread's end.
 */
#include "background_scan.h"

#include "folder_scan.h"

namespace plex::manager {

// The cancel event is manual-reset and starts clear: once set it stays set, so every later check
// in the scan and in the probe sees the cancellation.
BackgroundScan::BackgroundScan(HWND window, std::string probeProgram, std::string folder, bool recursive,
                               unsigned timeoutMs)
    : window(window), probeProgram(std::move(probeProgram)), folder(std::move(folder)), recursive(recursive),
      timeoutMs(timeoutMs), cancel(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

BackgroundScan::~BackgroundScan()
{
    Cancel();
    if (thread.Valid()) {
        WaitForSingleObject(thread.Get(), INFINITE);
    }
}

bool BackgroundScan::Start()
{
    // This fails when the cancel event could not be created or a thread handle is still held, so
    // one object runs at most one scan at a time.
    if (!cancel.Valid() || thread.Valid()) {
        return false;
    }
    DWORD id = 0;
    *thread.Out() = CreateThread(nullptr, 0, Run, this, 0, &id);
    return thread.Valid();
}

void BackgroundScan::Cancel()
{
    if (cancel.Valid()) {
        SetEvent(cancel.Get());
    }
}

bool BackgroundScan::Cancelled() const
{
    return cancel.Valid() && WaitForSingleObject(cancel.Get(), 0) == WAIT_OBJECT_0;
}

BackgroundScan::Progress BackgroundScan::Current() const
{
    dshow::Locked hold(lock);
    return progress;
}

std::vector<ProbeResult> BackgroundScan::Finish()
{
    if (thread.Valid()) {
        WaitForSingleObject(thread.Get(), INFINITE);
        // Resetting the handle lets the destructor skip waiting on a thread that has already
        // ended.
        thread.Reset();
    }
    return std::move(results);
}

DWORD WINAPI BackgroundScan::Run(void* context)
{
    auto* self = static_cast<BackgroundScan*>(context);
    self->results = ScanFolder(
        self->probeProgram, self->folder, self->recursive, self->timeoutMs,
        [self](std::size_t index, std::size_t count, const std::string& file) {
            {
                dshow::Locked hold(self->lock);
                self->progress = {index, count, file};
            }
            PostMessageA(self->window, kProgressMessage, 0, 0);
        },
        self->cancel.Get());
    {
        dshow::Locked hold(self->lock);
        // index is set to count so Current shows the scan as complete, even when it was cancelled
        // early.
        self->progress.index = self->progress.count;
    }
    PostMessageA(self->window, kFinishedMessage, 0, 0);
    return 0;
}

}  // namespace plex::manager
