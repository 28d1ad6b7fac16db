/*
 * Runs the adapter's end of one bridge to a helper process. Start creates a named mapping and two
 * auto-reset events under a fresh base name, fills the record's header, and starts the helper
 * suspended. It then places this process's handle in the helper's handle table and writes it into
 * the record before letting the helper run. Call numbers a request through requestSerial and the
 * request event, watches replySerial briefly, then sleeps on the reply event and the helper's
 * process handle. Every failure or end goes through Release, so Running is false afterwards.
 */
#include "bridge_channel.h"

#include <cstdio>
#include <cstring>

#include "serial_watch.h"

namespace plex::bridge {

namespace {

// A base name no other bridge of any process uses at the same time.
void FreshBaseName(char* base, std::size_t size)
{
    // Shared by every channel in the process; InterlockedIncrement gives concurrent Starts
    // distinct counts, and the process id keeps other processes' names apart.
    static LONG counter = 0;
    std::snprintf(base, size, "plexwrap-bridge-%lu-%ld-%lu", GetCurrentProcessId(),
                  InterlockedIncrement(&counter), GetTickCount());
}

}  // namespace

bool BridgeChannel::Start(const char* helperPath, bool fixedBlocks, DWORD replyDeadline)
{
    // A channel started again first quits its previous helper before new objects take the handles'
    // place.
    Stop();
    deadline = replyDeadline;
    // Cleared so codes of an earlier helper are not reported for this one.
    crashCode = 0;
    exitCode = 0;

    char base[kBaseNameBytes] = {};
    FreshBaseName(base, sizeof base);
    const BridgeNames names = NamesFor(base);
    mapping.Reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingBytes, names.mapping));
    if (!mapping) {
        return false;
    }
    view.Reset(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, kMappingBytes));
    // FALSE makes both events auto-reset: each signal releases one wait and clears itself.
    requestEvent.Reset(CreateEventA(nullptr, FALSE, FALSE, names.requestEvent));
    replyEvent.Reset(CreateEventA(nullptr, FALSE, FALSE, names.replyEvent));
    if (view.Get() == nullptr || !requestEvent || !replyEvent) {
        Release();
        return false;
    }
    record = static_cast<BridgeRecord*>(view.Get());
    // The record is zeroed first, so both serials start at 0 and the first request is numbered 1.
    std::memset(record, 0, sizeof *record);
    record->magic = kRecordMagic;
    record->version = kProtocolVersion;
    record->payloadOffset = kPayloadOffset;
    record->payloadBytes = kPayloadBytes;
    record->fixedBlocks = fixedBlocks ? 1 : 0;

    char commandLine[MAX_PATH + kBaseNameBytes + 8] = {};
    std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s", helperPath, base);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // CREATE_SUSPENDED keeps the helper from reading the record before hostProcess is written
    // below; FALSE means no handle is inherited.
    if (!CreateProcessA(helperPath, commandLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &started)) {
        Release();
        return false;
    }
    process.Reset(started.hProcess);
    processId = started.dwProcessId;
    OwnedHandle thread(started.hThread);
    // This process's handle, placed in the helper's own handle table, without making any handle of
    // this process inheritable.
    HANDLE inHelper = nullptr;
    // SYNCHRONIZE only: the helper may wait on this process to learn when it ends, and do nothing
    // else with it.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), process.Get(), &inHelper, SYNCHRONIZE,
                         FALSE, 0)) {
        Kill();
        Release();
        return false;
    }
    record->hostProcess = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(inHelper));
    ResumeThread(thread.Get());
    return true;
}

CallOutcome BridgeChannel::Call(DWORD patience, bool takeSentMessages)
{
    if (!Running()) {
        return CallOutcome::NotRunning;
    }
    const std::uint32_t serial = PostRequest();
    // Fast path: a quick helper's reply is often seen here without sleeping.
    if (WatchBriefly([&] { return LoadSerial(record->replySerial) == serial; })) {
        return CallOutcome::Replied;
    }
    // The wait scales with patience: a deadline of 2000 and a patience of 5 wait up to 10000 ms.
    const DWORD woke = WaitForReply(serial, deadline * patience, takeSentMessages);
    if (woke == WAIT_OBJECT_0) {
        return CallOutcome::Replied;
    }
    // Index 1 of the waited handles is the helper's process: it ended before replying.
    if (woke == WAIT_OBJECT_0 + 1) {
        return Ended();
    }
    // A timeout or failed wait: the helper is treated as hanging.
    Kill();
    Release();
    return CallOutcome::NotResponding;
}

std::uint32_t BridgeChannel::PostRequest()
{
    const std::uint32_t serial = record->requestSerial + 1;
    // The serial is stored before the event is set, so the woken helper finds the new number.
    StoreSerial(record->requestSerial, serial);
    SetEvent(requestEvent.Get());
    return serial;
}

DWORD BridgeChannel::WaitForReply(std::uint32_t serial, DWORD milliseconds, bool takeSentMessages)
{
    // The order matters: Call tells a reply (0) from the helper's end (1) by these indices.
    const HANDLE waits[2] = {replyEvent.Get(), process.Get()};
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        // Time left, clamped: with 2000 ms allowed and 2500 spent, left is 0 and the next wait
        // only polls.
        const DWORD left = spent < milliseconds ? milliseconds - spent : 0;
        const DWORD woke = takeSentMessages ? MsgWaitForMultipleObjects(2, waits, FALSE, left, QS_SENDMESSAGE)
                                            : WaitForMultipleObjects(2, waits, FALSE, left);
        if (woke == WAIT_OBJECT_0 + 2) {
            // Handles the messages sent to this thread, and nothing posted.
            MSG message;
            // PM_QS_SENDMESSAGE makes the peek handle pending sent messages; PM_NOREMOVE leaves
            // posted ones queued.
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        // The auto-reset event may still hold the signal of an earlier reply that was taken by
        // watching; its serial does not match, so the wait goes on.
        if (woke == WAIT_OBJECT_0 && LoadSerial(record->replySerial) != serial) {
            continue;  // the wake-up of a reply taken while watching
        }
        return woke;
    }
}

CallOutcome BridgeChannel::Check()
{
    if (!Running()) {
        return CallOutcome::NotRunning;
    }
    // A zero timeout only polls whether the helper has ended.
    return WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0 ? Ended() : CallOutcome::Replied;
}

CallOutcome BridgeChannel::GiveUp()
{
    if (!Running()) {
        return CallOutcome::NotRunning;
    }
    Kill();
    Release();
    return CallOutcome::NotResponding;
}

CallOutcome BridgeChannel::Ended()
{
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    exitCode = code;
    // Read before Release, which drops the record.
    crashCode = record->crashCode;
    Release();
    // A nonzero code is one the helper's unhandled-exception filter wrote.
    return crashCode != 0 ? CallOutcome::Crashed : CallOutcome::Exited;
}

void BridgeChannel::Stop()
{
    if (Running()) {
        record->request = static_cast<std::int32_t>(Request::Quit);
        PostRequest();
        // A helper that does not end within the deadline after Quit is killed.
        if (WaitForSingleObject(process.Get(), deadline) != WAIT_OBJECT_0) {
            Kill();
        }
    }
    Release();
}

void BridgeChannel::Kill()
{
    if (process) {
        // Exit code 1; the wait lets the process finish ending before its handle goes.
        TerminateProcess(process.Get(), 1);
        WaitForSingleObject(process.Get(), deadline);
    }
}

void BridgeChannel::Release()
{
    // Nulled first so Running is false from here on.
    record = nullptr;
    view.Reset();
    mapping.Reset();
    requestEvent.Reset();
    replyEvent.Reset();
    process.Reset();
}

}  // namespace plex::bridge
