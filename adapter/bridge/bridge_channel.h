// BridgeChannel: the adapter's end of one bridge. Start creates the shared record and the two
// events under a fresh base name, starts the helper program suspended, gives it this process's
// handle (so that it ends with this process) and lets it run. Call hands the request written into
// the record to the helper and waits for its reply, for the helper's end, or for the deadline; a
// helper that does not answer in time is killed. After any failure the channel stays stopped.
#pragma once

#include <windows.h>

#include <cstdint>

#include "bridge_protocol.h"
#include "owned_handle.h"

namespace plex::bridge {

enum class CallOutcome {
    Replied,
    Crashed,        // the helper ended from an unhandled exception (CrashCode says which)
    Exited,         // the helper ended otherwise (ExitCode)
    NotResponding,  // no reply within the deadline: the helper was killed
    NotRunning,     // the helper was stopped before
};

class BridgeChannel {
public:
    BridgeChannel() = default;
    ~BridgeChannel() { Stop(); }
    BridgeChannel(const BridgeChannel&) = delete;
    BridgeChannel& operator=(const BridgeChannel&) = delete;

    // Starts the helper program at helperPath; false when it cannot be started (the channel is then
    // stopped). deadline: milliseconds a reply may take.
    bool Start(const char* helperPath, bool fixedBlocks, DWORD deadline);
    // Sends the request in the record and waits for the outcome, for the reply deadline times
    // patience (a load, which starts the effect, may take longer than a request of a running one).
    // With takeSentMessages, messages other processes send to this thread's windows meanwhile are
    // handled (the helper's editor window, owned by a window of this thread, may send some).
    CallOutcome Call(DWORD patience = 1, bool takeSentMessages = false);
    // Without waiting: Replied while the helper runs, else how it ended (the channel is then
    // stopped).
    CallOutcome Check();
    // Kills a helper found hanging between requests; the channel is stopped afterwards.
    CallOutcome GiveUp();
    // Asks a running helper to quit (waiting up to the deadline), then kills it if it is still
    // there. The channel is stopped afterwards.
    void Stop();

    bool Running() const { return process.Get() != nullptr && record != nullptr; }
    BridgeRecord& Record() { return *record; }
    std::uint8_t* Payload() { return reinterpret_cast<std::uint8_t*>(record) + kPayloadOffset; }
    std::uint32_t CrashCode() const { return crashCode; }
    std::uint32_t ExitCode() const { return exitCode; }
    DWORD HelperProcessId() const { return processId; }

private:
    CallOutcome Ended();
    // Numbers the request written in the record and wakes the helper; the request's number.
    std::uint32_t PostRequest();
    DWORD WaitForReply(std::uint32_t serial, DWORD milliseconds, bool takeSentMessages);
    void Kill();
    void Release();

    OwnedHandle mapping;
    MappedView view;
    BridgeRecord* record = nullptr;
    OwnedHandle requestEvent;
    OwnedHandle replyEvent;
    OwnedHandle process;
    DWORD processId = 0;
    DWORD deadline = 2000;
    std::uint32_t crashCode = 0;
    std::uint32_t exitCode = 0;
};

}  // namespace plex::bridge
