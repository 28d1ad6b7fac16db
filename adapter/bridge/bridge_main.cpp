// plexwrap-bridge: the helper program that runs one effect for one adapter filter in a process of
// its own. Started by the adapter with the base name of the bridge's shared objects; serves
// requests until told to quit or until the adapter's process ends, on two threads: one serving the
// requests, one running the effect's editor. An unhandled exception ends it at once (after noting
// the exception's code for the adapter), so that no crash dialog keeps a crashed helper alive.
#include <windows.h>

#include <cstring>

#include "bridge_protocol.h"
#include "bridge_server.h"
#include "owned_handle.h"
#include "serial_watch.h"

namespace {

using plex::bridge::BridgeRecord;

BridgeRecord* sharedRecord = nullptr;

LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception != nullptr && exception->ExceptionRecord != nullptr
                           ? exception->ExceptionRecord->ExceptionCode
                           : 1;
    if (sharedRecord != nullptr) {
        sharedRecord->crashCode = code;
    }
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The requests that belong to the window thread (see Serve) come to it as this message, sent to
// its request window by the serving thread without waiting (handled as a sent message, so also
// inside a modal loop); the window thread answers through servedEvent. kEndLoop, posted, ends the
// window thread's message loop (and any modal loop it is in).
constexpr UINT kServeHere = WM_APP + 1;
constexpr UINT kEndLoop = WM_APP + 2;
constexpr const char* kRequestWindowClass = "PlexwrapBridgeRequests";
// How long the window thread may take to unload the effect once the host process has ended.
constexpr DWORD kUnloadPatience = 5000;

struct ServingThread {
    BridgeRecord& record;
    HANDLE requestEvent;
    HANDLE replyEvent;
    HANDLE hostProcess;
    plex::bridge::BridgeServer& server;
    HWND requestWindow;
    HANDLE windowThread;
    HANDLE servedEvent;
    bool goOn;  // the window thread's answer to the request it served
};

LRESULT CALLBACK RequestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kServeHere) {
        auto* serving = reinterpret_cast<ServingThread*>(lParam);
        serving->goOn = serving->server.Serve();
        SetEvent(serving->servedEvent);
        return 0;
    }
    if (message == kEndLoop) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The host process has ended (or a wait failed): the window thread unloads the effect and ends the
// process, unless it hangs, which would leave this process behind: then it is ended here.
void EndWithHost(const ServingThread& serving)
{
    const HANDLE windowThread = serving.windowThread;
    PostMessageA(serving.requestWindow, kEndLoop, 0, 0);
    if (WaitForSingleObject(windowThread, kUnloadPatience) != WAIT_OBJECT_0) {
        TerminateProcess(GetCurrentProcess(), 0);
    }
}

// Has the window thread serve the request; false when the host process ends meanwhile.
bool ServeOnWindowThread(ServingThread& serving)
{
    SendNotifyMessageA(serving.requestWindow, kServeHere, 0, reinterpret_cast<LPARAM>(&serving));
    const HANDLE waits[2] = {serving.servedEvent, serving.hostProcess};
    return WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// The serving thread: takes each request as it comes and replies, until Quit or the end of the host
// process, then ends the window thread's loop. Processing, parameters, programs and chunks are
// served here, as a host's audio thread and its page call an effect in the host's own process;
// loading, the editor and unloading go to the window thread, whose timer and windows they make.
// A host rendering faster than real time sends its next sample moments after a reply (within ten
// watches of it): the thread then watches for it before sleeping. In real time the next sample is
// far off and the thread sleeps at once, spending nothing.
DWORD WINAPI Serve(void* context)
{
    ServingThread& serving = *static_cast<ServingThread*>(context);
    BridgeRecord& record = serving.record;
    const HANDLE waits[2] = {serving.requestEvent, serving.hostProcess};
    std::uint32_t served = 0;
    const auto pending = [&] { return plex::bridge::LoadSerial(record.requestSerial) != served; };
    bool quickHost = false;
    LONGLONG replied = 0;
    for (;;) {
        const bool seen = quickHost && plex::bridge::WatchBriefly(pending);
        if (!seen && WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            EndWithHost(serving);
            return 0;
        }
        if (!pending()) {
            continue;  // the wake-up of a request served while watching
        }
        quickHost = plex::bridge::PerformanceCount() - replied < 10 * plex::bridge::WatchTicks();
        served = plex::bridge::LoadSerial(record.requestSerial);
        const auto request = static_cast<plex::bridge::Request>(record.request);
        bool goOn = false;
        if (!plex::bridge::BridgeServer::ServedOnWindowThread(request)) {
            goOn = serving.server.Serve();
        } else if (ServeOnWindowThread(serving)) {
            goOn = serving.goOn;
        } else {
            EndWithHost(serving);
            return 0;
        }
        plex::bridge::StoreSerial(record.replySerial, served);
        SetEvent(serving.replyEvent);
        replied = plex::bridge::PerformanceCount();
        if (!goOn) {
            break;
        }
    }
    PostMessageA(serving.requestWindow, kEndLoop, 0, 0);
    return 0;
}

// The window thread: runs the effect's editor, its windows and the host's idle timer, and serves
// the requests the serving thread hands it, also while the editor holds a modal dialog of its own.
int Run(BridgeRecord& record, HANDLE requestEvent, HANDLE replyEvent)
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RequestWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kRequestWindowClass;
    RegisterClassA(&windowClass);
    HWND requestWindow =
        CreateWindowExA(0, kRequestWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (requestWindow == nullptr) {
        return 2;
    }
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE,
                    0);
    plex::bridge::OwnedHandle windowThread(self);
    plex::bridge::OwnedHandle servedEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    plex::bridge::BridgeServer server(record);
    ServingThread serving{record,
                          requestEvent,
                          replyEvent,
                          reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(record.hostProcess)),
                          server,
                          requestWindow,
                          windowThread.Get(),
                          servedEvent.Get(),
                          false};
    if (!windowThread || !servedEvent) {
        DestroyWindow(requestWindow);
        return 2;
    }
    plex::bridge::OwnedHandle thread(CreateThread(nullptr, 0, Serve, &serving, 0, nullptr));
    if (!thread) {
        DestroyWindow(requestWindow);
        return 2;
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (server.RunIdleTick(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The serving thread has served its last request (it alone ends this loop) and touches nothing
    // more; the effect, if still loaded, is unloaded with the server.
    DestroyWindow(requestWindow);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnUnhandledException);
    if (argc < 2 || std::strlen(argv[1]) >= plex::bridge::kBaseNameBytes) {
        return 2;
    }
    const plex::bridge::BridgeNames names = plex::bridge::NamesFor(argv[1]);
    plex::bridge::OwnedHandle mapping(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, names.mapping));
    plex::bridge::OwnedHandle requestEvent(OpenEventA(SYNCHRONIZE, FALSE, names.requestEvent));
    plex::bridge::OwnedHandle replyEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, names.replyEvent));
    if (!mapping || !requestEvent || !replyEvent) {
        return 2;
    }
    plex::bridge::MappedView view(
        MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, plex::bridge::kMappingBytes));
    auto* record = static_cast<BridgeRecord*>(view.Get());
    if (record == nullptr || record->magic != plex::bridge::kRecordMagic ||
        record->version != plex::bridge::kProtocolVersion ||
        record->payloadOffset != plex::bridge::kPayloadOffset ||
        record->payloadBytes != plex::bridge::kPayloadBytes) {
        return 2;
    }
    sharedRecord = record;
    const int result = Run(*record, requestEvent.Get(), replyEvent.Get());
    sharedRecord = nullptr;
    return result;
}
