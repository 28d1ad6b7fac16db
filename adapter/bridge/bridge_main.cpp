// plexwrap-bridge: the helper program that runs one effect for one adapter filter in a process of
// its own. Started by the adapter with the base name of the bridge's shared objects; serves
// requests until told to quit or until the adapter's process ends. An unhandled exception ends it
// at once (after noting the exception's code for the adapter), so that no crash dialog keeps a
// crashed helper alive.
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

void DispatchMessages(plex::bridge::BridgeServer& server)
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (server.RunIdleTick(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Serves requests until Quit or the end of the host process; runs the thread's messages meanwhile
// (the effect's editor and the host's idle timer live on this thread). A host that streams without
// pause keeps a request waiting at every turn: the messages are then run between two requests at
// least every kMessageTurn milliseconds, so that the editor never starves of its idle time and its
// painting.
int Serve(BridgeRecord& record, HANDLE requestEvent, HANDLE replyEvent)
{
    constexpr DWORD kMessageTurn = 20;
    DWORD messagesRun = GetTickCount();
    plex::bridge::BridgeServer server(record);
    const auto hostProcess = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(record.hostProcess));
    const HANDLE waits[2] = {requestEvent, hostProcess};
    std::uint32_t served = 0;
    const auto pending = [&] { return plex::bridge::LoadSerial(record.requestSerial) != served; };
    // A host rendering faster than real time sends its next sample moments after a reply (within
    // ten watches of it): the helper then watches for it before sleeping. In real time the next
    // sample is far off and the helper sleeps at once, spending nothing.
    bool quickHost = false;
    LONGLONG replied = 0;
    for (;;) {
        const bool seen = quickHost && plex::bridge::WatchBriefly(pending);
        const DWORD woke =
            seen ? WAIT_OBJECT_0 : MsgWaitForMultipleObjects(2, waits, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            if (!pending()) {
                continue;  // the wake-up of a request served while watching
            }
            quickHost = plex::bridge::PerformanceCount() - replied < 10 * plex::bridge::WatchTicks();
            served = plex::bridge::LoadSerial(record.requestSerial);
            const bool goOn = server.Serve();
            plex::bridge::StoreSerial(record.replySerial, served);
            SetEvent(replyEvent);
            replied = plex::bridge::PerformanceCount();
            if (!goOn) {
                return 0;
            }
            if (GetTickCount() - messagesRun >= kMessageTurn) {
                DispatchMessages(server);
                messagesRun = GetTickCount();
            }
        } else if (woke == WAIT_OBJECT_0 + 2) {
            DispatchMessages(server);
            messagesRun = GetTickCount();
        } else {
            return 0;  // the host process has ended (or the wait failed)
        }
    }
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
    const int result = Serve(*record, requestEvent.Get(), replyEvent.Get());
    sharedRecord = nullptr;
    return result;
}
