// BridgedVstHost: a VstHost whose effect runs in a helper process (plexwrap-bridge.exe), for an
// effect of the other width or one its entry isolates. Everything else of the adapter sees a
// VstHost like any other: the operations that reach the effect are sent to the helper, whose own
// VstHost runs the effect exactly as this process would; the rest (the program-name cache, the
// panel, preset and bank files, randomising) is the base's own code working on a stand-in record
// of the effect's counts and flags.
//
// One media sample is one round trip: the helper regroups it into fixed blocks when the entry asks
// for them. Parameter values are answered from a copy that every reply refreshes.
//
// When the helper crashes, ends or does not answer within the deadline (five times the deadline
// for loading, which starts the process and opens the effect), it is killed if still
// there and the host goes on without it: audio passes unchanged, parameter reads answer the last
// known values, program names stay as they were, and nothing reports an error.
//
// The effect's editor runs in the helper, in a window of its own owned by the page's top-level
// window and laid over the editor area that the page shows as for any effect (see
// owned_editor_window.h): the base opens and closes the editor as always, and the stand-in's
// dispatcher hands effEditOpen and effEditClose to the helper. A helper that does not answer is
// stopped after the deadline, so a hung editor never keeps the page from closing longer.
//
// The effect's edits (its automation reports and the capture notifications the helper's own
// VstHost makes of them, with the same silence while a value is being set) come through the
// record's edit queue: read after every reply and on the idle timer, they refresh the copy of the
// values and reach the owner's capture sink in order, outside the request lock (after Process on
// the streaming thread, otherwise on the idle timer's thread).
//
// A helper that hangs while no request is under way (its editor's idle time, say) is noticed by its
// heartbeat standing still for longer than the reply deadline, and stopped as one that does not
// answer.
//
// Threads: requests are serialised by a lock (the streaming thread's Process waits for a request
// of the user-interface thread and the other way round); reads of parameter values take no lock.
// The idle timer only tries the lock, and never waits for it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge_channel.h"
#include "vst_host.h"

namespace plex::bridge {

// Why a bridged effect stopped.
enum class StopReason { Running, NotStarted, Crashed, Exited, NotResponding };

class BridgedVstHost : public VstHost {
public:
    // helperPath: the helper program to start; deadline: milliseconds a reply may take.
    BridgedVstHost(VstHostOwner* owner, bool fixedBlocks, std::string helperPath, std::uint32_t deadline);
    ~BridgedVstHost() override;

    void LoadPlugin(const char* path) override;
    bool UnloadPlugin() override;
    void SetFormat(std::int32_t ignored, std::int32_t sampleRate, std::int32_t blockSize) override;
    void Process(float** inputs, float** outputs, std::int32_t frames, VstEvents* events) override;
    void Resume() override;
    void Suspend() override;
    void SetProgram(std::int32_t index) override;
    std::int32_t GetProgram() override;
    void SelectProgramQuietly(std::int32_t index) override;
    void SetProgramName(std::int32_t index, char* name) override;
    void SetChunk(bool isPreset, std::int32_t size, void* data) override;
    std::int32_t GetChunk(bool isPreset, void** data) override;
    void GetParameterName(std::int32_t index, char* text) override;
    void GetParameterDisplay(std::int32_t index, char* text) override;
    void GetParameterLabel(std::int32_t index, char* text) override;
    void LoadPreset(std::FILE* stream) override;
    void RefreshProgramNames() override;
    void Idle() override;

    bool RunsInOwnProcess() const override { return true; }
    bool StoppedText(char* text, std::size_t size) override;
    bool Restart() override;

    StopReason Stopped() const { return stopReason.load(); }
    // The exception code of a crash (StopReason::Crashed), else 0.
    std::uint32_t CrashCode() const { return crashCode.load(); }
    // The helper's process identifier while it runs, else 0.
    std::uint32_t HelperProcessId();

private:
    static VstIntPtr StandInDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                       VstIntPtr value, void* ptr, float opt);
    static float StandInGetParameter(AEffect* effect, std::int32_t index);
    static void StandInSetParameter(AEffect* effect, std::int32_t index, float value);

    // Sends request (with the arguments already in the record) under lock; false when the helper
    // is not running or stopped on it.
    bool Call(Request request);
    void TakeParameters();
    // Without the helper: program index becomes the current one, with its last known values.
    void ShowLastKnownProgram(std::int32_t index);
    // Selects program index in the helper (under lock), or its last known values without it.
    void SendProgram(std::int32_t index, bool quietly);
    void AskText(std::int32_t index, TextKind kind, char* text);
    void Shutdown();
    // effEditOpen and effEditClose of the stand-in: the helper's editor over anchor, or closed.
    bool OpenEditorInHelper(void* anchor);
    void CloseEditorInHelper();
    // Under lock with the helper running: takes the edit queue's new reports (values into the copy,
    // capture notifications into pending).
    void TakeEdits();
    // Hands the pending capture notifications to the owner's sink, in order; outside lock.
    void DeliverEdits();
    void NoteStopped(CallOutcome outcome);
    void ProcessInHelper(float** inputs, float** outputs, std::int32_t frames);

    std::string helperPath;
    std::uint32_t deadline;
    std::mutex lock;  // one request at a time; held around the record's use
    BridgeChannel channel;
    AEffect standIn = {};
    std::atomic<std::int32_t> cachedCount{0};
    std::unique_ptr<std::atomic<float>[]> cachedValues;
    std::int32_t lastProgram = 0;
    // Each program's values as last seen, for answering reads after the helper has stopped.
    std::vector<std::vector<float>> programValues;
    std::vector<std::uint8_t> chunk;  // the last chunk taken from the effect, handed out by GetChunk
    std::atomic<StopReason> stopReason{StopReason::NotStarted};
    std::atomic<std::uint32_t> crashCode{0};
    std::atomic<bool> resumed{false};  // between Resume and Suspend: a restarted effect is resumed

    // Capture notifications taken from the queue and not yet delivered, under pendingLock; fixed
    // room, so that taking them never allocates. deliverLock: one thread delivers at a time.
    std::mutex pendingLock;
    std::array<EditReport, 2 * kEditSlots> pending = {};
    std::size_t pendingCount = 0;
    std::mutex deliverLock;

    // The helper's heartbeat as last seen changing, and when (under lock).
    std::uint32_t lastBeat = 0;
    std::uint32_t lastBeatTick = 0;
};

}  // namespace plex::bridge
