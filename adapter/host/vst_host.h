// VstHost: the adapter's side of the VST 2 interface for one loaded effect. It loads and checks the
// effect library, opens the effect, and is from then on the only way to reach it: processing (in
// place, in the caller's blocks or in fixed blocks of 128 frames), parameters, programs, chunks,
// preset and bank files, and the effect's automation reports, which become capture notifications.
//
// Threads: Process runs on the streaming thread; the owner serialises Process, SetFormat, Resume
// and Suspend. SetParameter may be called from any thread (a host thread setting a parameter, the
// streaming thread playing an envelope): it only tells the panel which row changed, under panelLock,
// so that the editor's thread may close the panel at the same time, and it silences the effect's
// automation reports only on its own thread. Idle runs on the thread that created the host (its
// timer's); it shares the capture in progress with OnAutomate under captureLock. Everything else
// runs on the user-interface thread. UnloadPlugin and LoadPlugin may
// run while Process is inside the effect on another thread: the effect is taken away first, effClose
// waits until the running processing call has left the effect, and the library is freed only after
// Process has returned.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform.h"
#include "vst_host_owner.h"
#include "vst_interface.h"

namespace plex {

// Room for the events of one fixed-size block; read by the effect as a VstEvents list.
struct VstEventBlock {
    std::int32_t numEvents;
    VstIntPtr reserved;
    VstEvent* events[512];
};

class VstHost {
public:
    static constexpr std::int32_t kFixedBlock = 128;
    static constexpr std::size_t kProgramNameSize = 64;
    static constexpr std::size_t kPathSize = 260;

    // owner may be null (a tool without a capture sink, state flag or page).
    VstHost(VstHostOwner* owner, bool fixedBlocks);
    virtual ~VstHost();
    VstHost(const VstHost&) = delete;
    VstHost& operator=(const VstHost&) = delete;

    virtual void LoadPlugin(const char* path);
    virtual bool UnloadPlugin();
    virtual void OpenEditor(void* parentWindow);
    virtual void CloseEditor();
    virtual void SetFormat(std::int32_t ignored, std::int32_t sampleRate, std::int32_t blockSize);
    virtual void Process(float** inputs, float** outputs, std::int32_t frames, VstEvents* events);
    virtual void Idle();
    virtual void Resume();
    virtual void Suspend();
    virtual void OnAutomate(std::int32_t index, float value);
    virtual std::int32_t GetProgramCount();
    virtual void SetProgram(std::int32_t index);
    virtual std::int32_t GetProgram();
    // The cached name of program index into text (room for kProgramNameSize bytes).
    virtual void GetProgramName(std::int32_t index, char* text);
    virtual void SetProgramName(std::int32_t index, char* name);
    virtual void SetChunk(bool isPreset, std::int32_t size, void* data);
    virtual std::int32_t GetChunk(bool isPreset, void** data);
    virtual std::int32_t GetParameterCount();
    virtual float GetParameter(std::int32_t index);
    // The parameter's name, display and label, written by the effect straight into text: give it
    // the scratch buffer of ReadEffectText (effect_text.h), which has the room effects take and
    // cuts the text to the caller's field.
    virtual void GetParameterName(std::int32_t index, char* text);
    virtual void GetParameterDisplay(std::int32_t index, char* text);
    virtual void GetParameterLabel(std::int32_t index, char* text);
    virtual void SetParameter(std::int32_t index, float value);
    virtual void LoadPreset(std::FILE* stream);
    virtual void LoadBank(std::FILE* stream);
    virtual void SavePreset(std::FILE* stream);
    virtual void SaveBank(std::FILE* stream);
    virtual void Reserved();
    virtual void Randomize();
    virtual void* GetTimeInfo(std::int32_t flags);
    // Asks the effect for every program's name again (after a chunk has replaced its programs); the
    // current program stays selected.
    virtual void RefreshProgramNames();

    // The effect's own name (effGetEffectName) into text (room for kNameSize bytes), cut to fit; empty
    // when no effect is loaded or the effect does not answer.
    static constexpr std::size_t kNameSize = 64;
    void GetEffectName(char* text);

    // Read-only views for the owner (the filter's state stream reads programChunks).
    bool HasEffect() const { return effect.load() != nullptr; }
    // The loaded effect has an editor of its own (otherwise the panel stands in for it).
    bool HasEditor() const
    {
        const AEffect* target = effect.load();
        return target != nullptr && (target->flags & effFlagsHasEditor) != 0;
    }
    // The loaded effect's flags (effFlags...), 0 without an effect.
    std::int32_t EffectFlags() const
    {
        const AEffect* target = effect.load();
        return target != nullptr ? target->flags : 0;
    }
    bool ProgramChunks() const { return programChunks; }
    bool CanReplacing() const { return canReplacing; }
    bool FixedBlocks() const { return fixedBlocks != 0; }
    std::int32_t UniqueId() const { return uniqueID; }
    std::int32_t NumInputs() const { return numInputs; }
    std::int32_t NumOutputs() const { return numOutputs; }
    std::int32_t ChannelCount() const { return channelCount; }
    std::int32_t BlockSize() const { return blockSize; }
    double SampleRate() const { return sampleRate; }
    const char* DllPath() const { return dllPath; }
    const char* PluginName() const { return pluginName; }
    std::uint32_t TimerId() const { return timerId; }
    // The size the effect gives its open editor (effEditGetRect); false when it gives none.
    bool EditorSize(std::int32_t& width, std::int32_t& height);
    // The editor frame's window while the editor is open, otherwise null.
    void* EditorFrameWindow() const { return frame != nullptr ? frame->Window() : nullptr; }
    // Asks the effect for one program's name again (the name of a program it does not have is
    // not asked for).
    void RefreshProgramName(std::int32_t program);
    // Selects program index in the effect and tells nobody: neither the page's strip nor the panel
    // hears of it. For a reader that walks the programs and returns to the current one, such as the
    // state save, which runs on the host's thread, never the page's.
    virtual void SelectProgramQuietly(std::int32_t index);
    // The effect runs in a helper process of its own (a host that bridges to one says so).
    virtual bool RunsInOwnProcess() const { return false; }
    // When the helper process running the effect has stopped: what the user is told ("Name stopped:
    // crashed (code 0xC0000005)", "Name stopped: not responding") into text (size bytes), and true.
    // False while the effect runs, and always for an effect run in this process.
    virtual bool StoppedText(char* /*text*/, std::size_t /*size*/) { return false; }
    // Starts a stopped effect again in a new helper process, with the program and the chunk or
    // values it last had; false when it did not come back (or was not stopped).
    virtual bool Restart() { return false; }
    // Tells the owner that its saved state is out of date (the host callback's automation reports).
    void MarkStateChanged()
    {
        if (owner != nullptr) {
            owner->MarkStateChanged();
        }
    }

protected:
    // What a host whose effect runs elsewhere (in a helper process) learnt of it at load.
    struct EffectFacts {
        std::int32_t numInputs;
        std::int32_t numOutputs;
        std::int32_t numPrograms;
        std::int32_t numParams;
        std::int32_t flags;
        std::int32_t uniqueID;
        bool canReplacing;
        bool programChunks;
    };
    // Publishes standIn as this host's effect: a record of the facts' counts, flags and unique ID
    // whose functions (set by the caller) reach the effect wherever it runs. Every operation not
    // overridden then works on it as on a loaded effect. path names the effect's library. The
    // caller has unloaded any earlier effect.
    void AdoptStandIn(AEffect* standIn, const EffectFacts& facts, const char* path);
    // Replaces the cached name of program (names of programs the effect has not are ignored).
    void SetCachedProgramName(std::int32_t program, const char* name) { CopyCachedName(program, name); }
    // Stops the idle timer early: a derived host whose Idle must not run while it is destroyed.
    void StopIdle();
    // The owner's capture sink, or null (a derived host that reports edits made elsewhere).
    ParamCaptureSink* OwnerCaptureSink() const { return owner != nullptr ? owner->CaptureSink() : nullptr; }

private:
    // A program record of a preset or bank file, read whole before any of it is applied.
    struct ProgramRecord;
    // Good: the record may be applied. Skipped: a record of the right shape with a wrong magic or
    // for another effect, read past. Invalid: the file is not one (cut short, a count below zero,
    // a value that is not a number, an absurd chunk).
    enum class RecordCheck { Good, Skipped, Invalid };

    static void RunLoadSteps(void* context);
    void LoadSteps(const char* path);
    void ApplyFormat(AEffect* target, std::int32_t newSampleRate, std::int32_t newBlockSize);
    void ProcessVariable(AEffect* target, float** inputs, float** outputs, std::int32_t frames,
                         VstEvents* events);
    void ProcessFixed(AEffect* target, float** inputs, float** outputs, std::int32_t frames,
                      VstEvents* events);
    void ReleaseBuffers();
    void FreePendingLibrary();
    void CopyCachedName(std::int32_t program, const char* name);
    void RefreshCachedName(AEffect* target, std::int32_t program);
    // Reads one record from its start to its end; message is the first fault found, if any.
    RecordCheck ReadProgramRecord(std::FILE* stream, ProgramRecord& record, const char*& message);
    void ApplyProgramRecord(ProgramRecord& record);
    VstIntPtr Dispatch(AEffect* target, std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0F);
    bool ParameterInRange(std::int32_t index);
    // Tells the open panel, if any, that a parameter changed; safe from any thread.
    void ShowOnPanel(std::int32_t index, float value);

    bool loadedOnce = false;
    char dllPath[kPathSize] = {};
    char pluginName[kPathSize] = {};
    std::atomic<bool> editorOpen{false};  // read by Idle on the timer's thread
    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    std::int32_t numPrograms = 0;
    std::vector<std::array<char, kProgramNameSize>> programNames;
    ParameterPanel* panel = nullptr;  // owned while the editor frame shows it; see panelLock
    std::mutex panelLock;             // held to reach the panel from another thread, and to clear it
    HostedWindow* frame = nullptr;    // owned while the editor is open
    VstHostOwner* owner = nullptr;    // not owned
    std::uint32_t timerId = 0;
    std::int32_t fixedBlocks = 0;
    bool canReplacing = false;
    bool programChunks = false;
    std::int32_t uniqueID = 0;
    platform::ModuleHandle module = nullptr;
    std::atomic<platform::ModuleHandle> pendingFree{nullptr};
    AEffect* (*entry)(audioMasterCallback) = nullptr;
    audioMasterCallback callback = nullptr;
    std::atomic<AEffect*> effect{nullptr};
    AEffect* lastEffect = nullptr;
    std::atomic<bool> busy{false};
    std::vector<std::vector<float>> inputBlock;
    std::vector<std::vector<float>> outputBlock;
    std::vector<float*> channelPointers;
    std::vector<float*> inputBlockPointers;   // inputBlock as the float** the effect takes
    std::vector<float*> outputBlockPointers;  // outputBlock likewise
    void* tmpWindow = nullptr;
    std::int32_t channelCount = 0;
    std::int32_t blockSize = 0;
    double sampleRate = 44100.0;
    // The capture in progress, shared by OnAutomate (the editor's thread) and Idle (the timer's
    // thread): changed only under captureLock, and the sink is called after the lock is released.
    // Whether SetParameter is running is known per thread (see SetParameter), not kept here.
    std::mutex captureLock;
    std::int32_t capturedIndex = -1;
    std::int32_t endCaptureCountdown = 0;
    std::int32_t fill = 0;
    VstEventBlock blockEvents = {};
};

static_assert(offsetof(VstEventBlock, events) == offsetof(VstEvents, events),
              "the block's event list must read as a VstEvents list");

}  // namespace plex
