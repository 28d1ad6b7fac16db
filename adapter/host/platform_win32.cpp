// The platform seam on Windows: LoadLibraryA, MessageBoxA and the host's 40 ms thread timer (the
// structured-exception guard is seh_guard_win32.cpp).
#include <windows.h>

#include <atomic>

#include "host_timer_table.h"
#include "platform.h"

namespace plex::platform {

namespace {
std::atomic<std::uint32_t> shownCount{0};
std::atomic<MessageRelay> messageRelay{nullptr};
// Kept per thread, so a failure on one thread never overwrites the text another thread reads
// through LoadFailure.
thread_local char loadFailure[256];
thread_local HWND messageOwner = nullptr;
}  // namespace

void* SetMessageOwner(void* window)
{
    HWND previous = messageOwner;
    messageOwner = static_cast<HWND>(window);
    return previous;
}

std::uint32_t MessagesShown()
{
    return shownCount.load();
}

namespace {

void CALLBACK HostTimerProc(HWND /*window*/, UINT /*message*/, UINT_PTR timerId, DWORD /*time*/)
{
    // A thread timer without a window carries no host pointer, so each tick finds its hosts
    // through the process-wide table by identifier.
    HostTimerTable::Instance().Tick(static_cast<std::uint32_t>(timerId));
}

}  // namespace

ModuleHandle OpenLibrary(const char* path)
{
    HMODULE module = LoadLibraryA(path);
    // Cleared before the check, so a load that succeeds leaves LoadFailure empty.
    loadFailure[0] = '\0';
    if (module == nullptr) {
        const DWORD error = GetLastError();
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, error, 0, loadFailure, sizeof loadFailure, nullptr);
        if (length == 0) {
            // When the system has no text for the code, the bare number is written instead; the
            // trim loop below then starts at length 0 and leaves it untouched.
            wsprintfA(loadFailure, "error %lu", error);
        }
        // The system's text ends in a line break.
        for (DWORD end = length; end > 0 && (loadFailure[end - 1] == '\r' || loadFailure[end - 1] == '\n');
             --end) {
            loadFailure[end - 1] = '\0';
        }
    }
    return reinterpret_cast<ModuleHandle>(module);
}

const char* LoadFailure()
{
    return loadFailure;
}

void* FindExport(ModuleHandle module, const char* name)
{
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseLibrary(ModuleHandle module)
{
    if (module != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module));
    }
}

MessageRelay SetMessageRelay(MessageRelay relay)
{
    return messageRelay.exchange(relay);
}

void ShowMessage(const char* text, const char* title, MessageStyle style)
{
    shownCount.fetch_add(1);
    // Counted before relaying, so MessagesShown includes messages handed to a relay.
    if (MessageRelay relay = messageRelay.load(); relay != nullptr) {
        relay(text, title, style);
        return;
    }
    const bool systemModal = style == MessageStyle::SystemModal;
    const UINT flags = systemModal ? MB_OK | MB_SYSTEMMODAL : MB_OK;
    // SystemModal messages have no owner window; Plain ones open over this thread's message owner,
    // which may be null.
    MessageBoxA(systemModal ? nullptr : messageOwner, text, title, flags);
}

void YieldThread()
{
    Sleep(0);
}

std::uint32_t StartIdleTimer(VstHost* host)
{
    // With no window the system chooses the identifier, and that identifier is the key the table
    // files the host under.
    const auto timerId = static_cast<std::uint32_t>(SetTimer(nullptr, 0, 40, HostTimerProc));
    HostTimerTable::Instance().Add(timerId, host);
    return timerId;
}

void StopIdleTimer(std::uint32_t timerId, VstHost* /*host*/)
{
    // Killed first so no further tick is queued; Remove then waits out a tick still running on
    // another thread.
    KillTimer(nullptr, timerId);
    HostTimerTable::Instance().Remove(timerId);
}

void DestroyEditorWindow(void* window)
{
    if (window != nullptr) {
        DestroyWindow(static_cast<HWND>(window));
    }
}

}  // namespace plex::platform
