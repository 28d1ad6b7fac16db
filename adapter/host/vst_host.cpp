/*
 * Loads an effect library, checks the record its entry point returns, and configures that record
 * fully before publishing it through the atomic effect pointer that every other call loads.
 * Process runs on another thread: it raises busy before loading the pointer, and loading and
 * unloading clear the pointer and then wait for busy to fall. The library is handed over through
 * pendingFree so that it is closed exactly once, by whichever side takes it. Audio goes either
 * straight through in the host's block size or through kFixedBlock-sized buffers that carry a
 * partial block across calls. The effect's automation reports become begin, change and end capture
 * notifications, and Idle ends a capture once reports stop.
 */
#include "vst_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "editor_window_maker.h"
#include "effect_text.h"
#include "host_callback.h"
#include "host_messages.h"

namespace plex {

namespace {

// Carries the host and the path through the single void* that RunGuarded passes to RunLoadSteps.
struct LoadContext {
    VstHost* host;
    const char* path;
};

// Clears at most buffer.size() frames, so a count larger than the buffer stops at its end and an
// empty buffer is left alone.
void ZeroFrames(std::vector<float>& buffer, std::size_t frames)
{
    std::fill_n(buffer.begin(), std::min(frames, buffer.size()), 0.0F);
}

// Skipped when both pointers are the same buffer, as in in-place processing, because memcpy must
// not be given overlapping ranges.
void CopyFrames(const float* from, float* to, std::int32_t frames)
{
    if (from != to) {
        std::memcpy(to, from, static_cast<std::size_t>(frames) * sizeof(float));
    }
}

// The file name of a library path without folder and extension: the text after the last path
// separator, cut at its first dot.
void PluginNameFromPath(const char* path, char* name, std::size_t size)
{
    // For example "C:\fx\Delay.v2.dll" starts after the last backslash at "Delay.v2.dll", and
    // strcspn then gives 5, so the name is "Delay". The size must be at least 1 to leave room for
    // the terminator.
    const char* start = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            start = p + 1;
        }
    }
    std::size_t length = std::strcspn(start, ".");
    length = std::min(length, size - 1);
    std::memcpy(name, start, length);
    name[length] = '\0';
}

// The host whose SetParameter is running on this thread, if any: the effect's automation reports
// from inside its setParameter are not edits. Kept per thread, so that a parameter set on one thread
// neither silences nor lets through an edit reported on another.
thread_local const VstHost* settingParameterOn = nullptr;

}  // namespace

// fixedBlocks is kept as 0 or 1. The idle timer is started with this host, so its ticks reach this
// object until StopIdle.
VstHost::VstHost(VstHostOwner* owner, bool fixedBlocks)
    : owner(owner), fixedBlocks(fixedBlocks ? 1 : 0), callback(HostCallback)
{
    timerId = platform::StartIdleTimer(this);
}

VstHost::~VstHost()
{
    // The timer is stopped first, so that no Idle call runs while the effect and its buffers are
    // being torn down.
    StopIdle();
    programNames = {};
    UnloadPlugin();
}

void VstHost::StopIdle()
{
    // A timerId of 0 means there is no timer, which makes repeated calls harmless.
    if (timerId != 0) {
        platform::StopIdleTimer(timerId, this);
        timerId = 0;
    }
}

VstIntPtr VstHost::Dispatch(AEffect* target, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                            void* ptr, float opt)
{
    // Returns 0 when there is no record or no dispatcher. Callers can therefore pass effect.load()
    // unchecked, as Suspend and GetProgram do.
    if (target == nullptr || target->dispatcher == nullptr) {
        return 0;
    }
    return target->dispatcher(target, opcode, index, value, ptr, opt);
}

// ---------------------------------------------------------------------------------------------
// Loading and unloading

void VstHost::LoadPlugin(const char* path)
{
    // A Process call on another thread must have left before anything is touched.
    while (busy.load()) {
        platform::YieldThread();
    }
    // A null path is treated as an empty one, so the strlen in LoadSteps always has a string to
    // measure.
    LoadContext context{this, path != nullptr ? path : ""};
    // RunGuarded returns false when a structured exception or a C++ exception ended the steps
    // early.
    if (!platform::RunGuarded(RunLoadSteps, &context)) {
        // The effect crashed while it was being loaded. It is never driven: effect stays null, and
        // its library is released without asking the effect anything more.
        effect.store(nullptr);
        // No effClose is sent here: the effect that crashed is only dropped, together with its
        // library.
        if (module != nullptr) {
            platform::CloseLibrary(module);
            module = nullptr;
        }
    }
}

void VstHost::RunLoadSteps(void* context)
{
    auto* load = static_cast<LoadContext*>(context);
    load->host->LoadSteps(load->path);
}

// Runs under the crash guard: nothing here may own memory or handles in local variables.
void VstHost::LoadSteps(const char* path)
{
    // Any earlier effect, including one adopted through AdoptStandIn, is closed before the new
    // library is opened.
    if (loadedOnce) {
        UnloadPlugin();
    }
    // Names cached for an earlier effect are of no use to this one.
    programNames = {};
    numPrograms = 0;

    // dllPath holds kPathSize bytes, so a length of kPathSize or more would leave no room for the
    // terminator.
    if (std::strlen(path) >= kPathSize) {
        return;  // a path that does not fit cannot name the library; treated as one that does not load
    }
    std::strcpy(dllPath, path);
    module = platform::OpenLibrary(dllPath);
    // The effect pointer stays null while the new effect is set up, so concurrent calls see no
    // effect until it is published at the end.
    effect.store(nullptr);
    if (module == nullptr) {
        return;
    }

    // The entry point's names, oldest first; VSTPluginMain is the only one some newer effects export.
    for (const char* name : {"main", "Main", "VSTPluginMain"}) {
        // The names are tried in order, and the first one the library exports is used.
        entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(platform::FindExport(module, name));
        if (entry != nullptr) {
            break;
        }
    }
    if (entry == nullptr) {
        platform::ShowMessage(messages::kBadEntryPoint, messages::kErrorTitle,
                              platform::MessageStyle::SystemModal);
        platform::CloseLibrary(module);
        module = nullptr;
        return;
    }

    // The host callback is handed to the entry point; the effect may call back into the host
    // before it returns.
    AEffect* record = entry(callback);
    if (record == nullptr || record->dispatcher == nullptr) {
        platform::ShowMessage(messages::kInvalidEffect, messages::kErrorTitle,
                              platform::MessageStyle::SystemModal);
        platform::CloseLibrary(module);
        module = nullptr;
        return;
    }
    // The host pointer is placed in the record before any further call into the effect.
    record->resvd1 = reinterpret_cast<VstIntPtr>(this);
    // A record without the expected magic is dropped together with its library, without effOpen or
    // effClose.
    if (record->magic != kEffectMagic) {
        platform::ShowMessage(messages::kBadMagicText, messages::kBadMagicTitle,
                              platform::MessageStyle::SystemModal);
        platform::CloseLibrary(module);
        module = nullptr;
        return;
    }

    Dispatch(record, effOpen);
    // These are the first rate and block size the effect sees; ApplyFormat below sets them again
    // before the effect is published.
    Dispatch(record, effSetSampleRate, 0, 0, nullptr, 44100.0F);
    Dispatch(record, effSetBlockSize, 0, kFixedBlock);
    // Set only after effOpen succeeds, so the next load will unload this effect first.
    loadedOnce = true;

    // Both the flag and a non-null function are required, so that processing never calls a null
    // processReplacing.
    canReplacing = (record->flags & effFlagsCanReplacing) != 0 && record->processReplacing != nullptr;
    programChunks = (record->flags & effFlagsProgramChunks) != 0;
    uniqueID = record->uniqueID;

    // Only an effect that answers effIdentify with kEffectIdentify is switched to program 0 and
    // turned on here.
    if (Dispatch(record, effIdentify) == kEffectIdentify) {
        Dispatch(record, effSetProgram, 0, 0);
        Dispatch(record, effMainsChanged, 0, 1);
    }
    // Negative channel counts from the effect are taken as 0.
    numInputs = std::max(record->numInputs, 0);
    numOutputs = std::max(record->numOutputs, 0);

    // At least two channels are kept because processing always touches channels 0 and 1. For
    // example, 1 in and 1 out gives 2, and 2 in and 6 out gives 6. The buffers stay empty until
    // ApplyFormat sizes them.
    channelCount = std::max({numInputs, numOutputs, 2});
    inputBlock.assign(static_cast<std::size_t>(channelCount), {});
    outputBlock.assign(static_cast<std::size_t>(channelCount), {});
    channelPointers.assign(static_cast<std::size_t>(channelCount), nullptr);
    inputBlockPointers.assign(static_cast<std::size_t>(channelCount), nullptr);
    outputBlockPointers.assign(static_cast<std::size_t>(channelCount), nullptr);

    numPrograms = std::max(record->numPrograms, 0);
    programNames.assign(static_cast<std::size_t>(numPrograms), {});
    // Each program is selected in turn so that effGetProgramName reports its name; afterwards
    // program 0 is selected again.
    for (std::int32_t i = 0; i < numPrograms; ++i) {
        Dispatch(record, effSetProgram, i, i);
        RefreshCachedName(record, i);
    }
    Dispatch(record, effSetProgram, 0, 0);

    PluginNameFromPath(dllPath, pluginName, sizeof pluginName);

    // The buffers are laid out and the effect configured before the record is published, so that a
    // Process call starting on another thread never sees the effect with buffers still being made.
    ApplyFormat(record, 44100, 1024);
    // The effect is switched off again, so it stays suspended until Resume.
    Dispatch(record, effMainsChanged, 0, 0);
    // lastEffect outlives the cleared effect pointer, so that UnloadPlugin can still close the
    // effect and its editor.
    lastEffect = record;
    effect.store(record);
}

// Publishes a record that the caller supplies, filled in from facts. No library is opened, nothing
// is dispatched, and the buffers are not laid out here.
void VstHost::AdoptStandIn(AEffect* standIn, const EffectFacts& facts, const char* path)
{
    loadedOnce = true;
    std::snprintf(dllPath, sizeof dllPath, "%s", path != nullptr ? path : "");
    PluginNameFromPath(dllPath, pluginName, sizeof pluginName);
    standIn->magic = kEffectMagic;
    standIn->numInputs = facts.numInputs;
    standIn->numOutputs = facts.numOutputs;
    standIn->numPrograms = facts.numPrograms;
    standIn->numParams = facts.numParams;
    standIn->flags = facts.flags;
    standIn->uniqueID = facts.uniqueID;
    standIn->resvd1 = reinterpret_cast<VstIntPtr>(this);
    canReplacing = facts.canReplacing;
    programChunks = facts.programChunks;
    uniqueID = facts.uniqueID;
    numInputs = std::max(facts.numInputs, 0);
    numOutputs = std::max(facts.numOutputs, 0);
    channelCount = std::max({numInputs, numOutputs, 2});
    numPrograms = std::max(facts.numPrograms, 0);
    programNames.assign(static_cast<std::size_t>(numPrograms), {});
    // This is the block size that ApplyFormat would choose for a 1024-frame request.
    blockSize = fixedBlocks != 0 ? kFixedBlock : 1024;
    lastEffect = standIn;
    effect.store(standIn);
}

bool VstHost::UnloadPlugin()
{
    // The editor is closed while lastEffect is still set, because CloseEditor works through
    // lastEffect.
    if (editorOpen) {
        CloseEditor();
    }
    // exchange guarantees that only one caller goes on to close the effect.
    if (effect.exchange(nullptr) != nullptr) {
        // From here on no new processing, parameter or program call reaches the effect. A Process
        // call that took the effect before it was cleared is let finish its call into the effect
        // before the effect is closed.
        while (busy.load()) {
            platform::YieldThread();
        }
        // effClose is sent only to an effect that came from a library; a record adopted without a
        // module is not closed. CloseEditor does nothing if the editor is already closed.
        if (module != nullptr && lastEffect != nullptr && lastEffect->dispatcher != nullptr) {
            CloseEditor();
            Dispatch(lastEffect, effClose);
        }
        lastEffect = nullptr;
    }
    if (module != nullptr) {
        // The library is freed here unless a Process call is running, which then frees it when it
        // returns; whichever side takes it from pendingFree frees it.
        pendingFree.store(module);
        module = nullptr;
        if (!busy.load()) {
            FreePendingLibrary();
        }
    }
    // The buffers are released even when no effect was loaded.
    ReleaseBuffers();
    return true;
}

void VstHost::FreePendingLibrary()
{
    // exchange ensures that of two callers racing here, only one closes the library.
    if (platform::ModuleHandle library = pendingFree.exchange(nullptr); library != nullptr) {
        platform::CloseLibrary(library);
    }
}

void VstHost::ReleaseBuffers()
{
    // Empties the sample buffers and the pointer tables together, so that no table is left
    // pointing into a discarded buffer.
    inputBlock = {};
    outputBlock = {};
    channelPointers = {};
    inputBlockPointers = {};
    outputBlockPointers = {};
}

// ---------------------------------------------------------------------------------------------
// Editor

void VstHost::OpenEditor(void* parentWindow)
{
    AEffect* target = effect.load();
    EditorWindowMaker* maker = owner != nullptr ? owner->WindowMaker() : nullptr;
    // Nothing happens without an effect or a window maker to build the frame.
    if (target == nullptr || maker == nullptr) {
        return;
    }
    // The frame is opened only once; later calls only repaint it.
    if (!editorOpen) {
        frame = maker->OpenFrame(parentWindow, *this, pluginName);
        // An effect with its own editor draws into a window the host makes. Otherwise a
        // ParameterPanel is built and published under panelLock, because SetParameter on another
        // thread reaches it through ShowOnPanel.
        if ((target->flags & effFlagsHasEditor) != 0) {
            tmpWindow = maker->OpenEditorWindow(*frame, *this);
            Dispatch(target, effEditOpen, 0, 0, tmpWindow);
            editorOpen = true;
            Dispatch(target, effEditIdle);
        } else {
            ParameterPanel* opened = maker->OpenPanel(*frame, target, *this);
            std::lock_guard guard(panelLock);
            panel = opened;
            editorOpen = true;
        }
    }
    maker->Repaint(*frame);
}

void VstHost::CloseEditor()
{
    // Checks lastEffect rather than effect, because UnloadPlugin has already cleared effect when
    // it calls this.
    if (!editorOpen || lastEffect == nullptr || lastEffect->dispatcher == nullptr) {
        return;
    }
    if ((lastEffect->flags & effFlagsHasEditor) != 0) {
        Dispatch(lastEffect, effEditClose);
        platform::DestroyEditorWindow(tmpWindow);
        tmpWindow = nullptr;
    } else {
        // A thread setting a parameter reaches the panel only under the lock: once it is cleared
        // here, nothing but this thread holds the panel.
        ParameterPanel* closing = nullptr;
        {
            std::lock_guard guard(panelLock);
            closing = panel;
            panel = nullptr;
        }
        // The panel is deleted outside the lock, after no other thread can reach it.
        delete closing;
    }
    // The frame is deleted only after the editor or panel inside it is gone.
    delete frame;
    frame = nullptr;
    editorOpen = false;
}

// Only an effect that draws its own open editor is asked. For example, left 0 and right 640 give a
// width of 640; a null, empty or inverted rectangle gives false.
bool VstHost::EditorSize(std::int32_t& width, std::int32_t& height)
{
    AEffect* target = effect.load();
    if (!editorOpen || target == nullptr || (target->flags & effFlagsHasEditor) == 0) {
        return false;
    }
    ERect* rect = nullptr;
    Dispatch(target, effEditGetRect, 0, 0, &rect);
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) {
        return false;
    }
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Format and processing

void VstHost::SetFormat(std::int32_t /*ignored*/, std::int32_t newSampleRate, std::int32_t newBlockSize)
{
    // The first argument is ignored. Without an effect, only the buffers are resized.
    ApplyFormat(effect.load(), newSampleRate, newBlockSize);
}

// The effect is switched off while its rate and block size change and switched back on at the end.
// A negative block size is taken as 0, and fixed mode always uses kFixedBlock whatever the host
// asks for.
void VstHost::ApplyFormat(AEffect* target, std::int32_t newSampleRate, std::int32_t newBlockSize)
{
    newBlockSize = std::max(newBlockSize, 0);
    const std::int32_t frames = fixedBlocks != 0 ? kFixedBlock : newBlockSize;
    if (target != nullptr && target->dispatcher != nullptr) {
        Dispatch(target, effMainsChanged, 0, 0);
        Dispatch(target, effSetSampleRate, 0, newSampleRate, nullptr, static_cast<float>(newSampleRate));
        Dispatch(target, effSetBlockSize, 0, frames);
    }
    // New buffers start silent, so that nothing undefined reaches the output before the first
    // processed block.
    for (std::size_t i = 0; i < inputBlock.size(); ++i) {
        // channelPointers are reset to the host's own buffers here; ProcessVariable replaces
        // entries 0 and 1 on each call.
        inputBlock[i].assign(static_cast<std::size_t>(frames), 0.0F);
        inputBlockPointers[i] = inputBlock[i].data();
        channelPointers[i] = inputBlock[i].data();
    }
    for (std::size_t i = 0; i < outputBlock.size(); ++i) {
        outputBlock[i].assign(static_cast<std::size_t>(frames), 0.0F);
        outputBlockPointers[i] = outputBlock[i].data();
    }
    // blockSize records the current buffer length, so ProcessVariable can tell when a longer host
    // block needs bigger buffers.
    blockSize = frames;
    sampleRate = newSampleRate;
    if (target != nullptr && target->dispatcher != nullptr) {
        Dispatch(target, effMainsChanged, 0, 1);
    }
}

void VstHost::Process(float** inputs, float** outputs, std::int32_t frames, VstEvents* events)
{
    // busy is raised before the effect is loaded. An unloader that clears the effect after this
    // load therefore finds busy set and waits.
    busy.store(true);
    AEffect* target = effect.load();
    // Zero or negative frame counts and null buffer arrays do nothing, and the outputs are left as
    // they were.
    if (target != nullptr && target->dispatcher != nullptr && inputs != nullptr && outputs != nullptr &&
        frames > 0) {
        if (fixedBlocks != 0) {
            ProcessFixed(target, inputs, outputs, frames, events);
        } else {
            ProcessVariable(target, inputs, outputs, frames, events);
        }
    }
    busy.store(false);
    // If an unload happened during this call, its library is freed here, once the effect is no
    // longer being called.
    FreePendingLibrary();
}

void VstHost::ProcessVariable(AEffect* target, float** inputs, float** outputs, std::int32_t frames,
                              VstEvents* events)
{
    // A host block longer than the buffers regrows them through SetFormat, which switches the
    // effect off and on during this call.
    if (frames > blockSize) {
        SetFormat(1, static_cast<std::int32_t>(sampleRate), frames);
    }
    if (events != nullptr && events->numEvents != 0) {
        Dispatch(target, effProcessEvents, 0, 0, events);
    }
    // Only the first two host channels are passed. The same pointer table serves as both inputs
    // and outputs for processReplacing.
    channelPointers[0] = inputs[0];
    channelPointers[1] = inputs[1];
    if (canReplacing) {
        target->processReplacing(target, channelPointers.data(), channelPointers.data(), frames);
        return;
    }
    if (target->process == nullptr) {
        return;
    }
    // process() adds into its outputs, so the first two inputBlock buffers are zeroed and used as
    // outputs, then copied to the host's outputs.
    const auto count = static_cast<std::size_t>(frames);
    ZeroFrames(inputBlock[0], count);
    if (numOutputs > 1) {
        ZeroFrames(inputBlock[1], count);
    }
    target->process(target, channelPointers.data(), inputBlockPointers.data(), frames);
    CopyFrames(inputBlock[0].data(), outputs[0], frames);
    if (numOutputs > 1) {
        CopyFrames(inputBlock[1].data(), outputs[1], frames);
    } else {
        // An effect with one output leaves the second channel as it came in, as a replacing effect
        // with one output does.
        CopyFrames(inputs[1], outputs[1], frames);
    }
}

// fill carries a partial block from one call to the next. The output handed back comes from the
// previous full block, which delays the output by kFixedBlock frames. For example, with a block of
// 512, fill 400 and 300 frames, 112 frames complete a block, which is processed, and the remaining
// 188 start the next block.
void VstHost::ProcessFixed(AEffect* target, float** inputs, float** outputs, std::int32_t frames,
                           VstEvents* events)
{
    // A negative event count is taken as 0.
    const std::int32_t eventCount = events != nullptr ? std::max(events->numEvents, 0) : 0;
    // kRoom is the capacity of blockEvents' fixed event array.
    constexpr auto kRoom = static_cast<std::int32_t>(std::size(VstEventBlock{}.events));
    std::int32_t remaining = frames;
    std::int32_t pos = 0;
    std::int32_t next = 0;
    // The loop ends early when the effect is taken away on another thread.
    while (effect.load() == target) {
        // Not enough frames remain to complete a block, so they are only buffered and the loop
        // ends.
        if (remaining + fill < kFixedBlock) {
            for (int c = 0; c < 2; ++c) {
                CopyFrames(inputs[c] + pos, inputBlock[c].data() + fill, remaining);
                // The output is read from the same offset the input is written to, and those
                // frames were produced by the previous processed block.
                CopyFrames(outputBlock[c].data() + fill, outputs[c] + pos, remaining);
            }
            fill += remaining;
            break;
        }
        const std::int32_t chunk = kFixedBlock - fill;
        for (int c = 0; c < 2; ++c) {
            CopyFrames(inputs[c] + pos, inputBlock[c].data() + fill, chunk);
            CopyFrames(outputBlock[c].data() + fill, outputs[c] + pos, chunk);
        }
        remaining -= chunk;
        pos += chunk;

        // Events that fall into this block go with it; when only a partial block is left in this
        // call, its events go with this block too, at its last frame. Events beyond the list's room
        // are dropped.
        blockEvents.numEvents = 0;
        // The event's deltaFrames is rewritten in the caller's own event. A null entry is still
        // listed when there is room, but nothing in it is changed.
        auto take = [&](VstEvent* event, std::int32_t deltaFrames) {
            if (event != nullptr) {
                event->deltaFrames = deltaFrames;
            }
            if (blockEvents.numEvents < kRoom) {
                blockEvents.events[blockEvents.numEvents++] = event;
            }
        };
        // The events before pos go with this block, at deltaFrames modulo kFixedBlock. For
        // example, with a block of 512, an event at 700 in a 1024-frame call goes into the second
        // block at offset 188.
        while (next < eventCount &&
               (events->events[next] == nullptr || events->events[next]->deltaFrames < pos)) {
            VstEvent* event = events->events[next++];
            take(event, event != nullptr ? event->deltaFrames % kFixedBlock : 0);
        }
        // A partial block ends this call, so the remaining events would otherwise never be sent;
        // they all go with this block at its last frame.
        if (remaining > 0 && remaining < kFixedBlock) {
            while (next < eventCount) {
                take(events->events[next++], kFixedBlock - 1);
            }
        }
        if (blockEvents.numEvents > 0) {
            Dispatch(target, effProcessEvents, 0, 0, &blockEvents);
        }

        // An accumulating effect gets zeroed output buffers first, as process() adds to what they
        // hold.
        if (canReplacing) {
            target->processReplacing(target, inputBlockPointers.data(), outputBlockPointers.data(),
                                     kFixedBlock);
        } else if (target->process != nullptr) {
            ZeroFrames(outputBlock[0], kFixedBlock);
            ZeroFrames(outputBlock[1], kFixedBlock);
            target->process(target, inputBlockPointers.data(), outputBlockPointers.data(), kFixedBlock);
        }
        // The block is consumed, so the next one fills from the start.
        fill = 0;
    }
}

// Silences the buffers so that no old audio reaches the output, switches the effect on, and
// restarts block filling. Nothing happens without an effect.
void VstHost::Resume()
{
    AEffect* target = effect.load();
    if (target == nullptr) {
        return;
    }
    for (auto& buffer : inputBlock) {
        ZeroFrames(buffer, kFixedBlock);
    }
    for (auto& buffer : outputBlock) {
        ZeroFrames(buffer, kFixedBlock);
    }
    Dispatch(target, effMainsChanged, 0, 1);
    fill = 0;
}

void VstHost::Suspend()
{
    // Without an effect, Dispatch returns without doing anything.
    Dispatch(effect.load(), effMainsChanged, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Idle time and automation

void VstHost::Idle()
{
    AEffect* target = effect.load();
    // Editor idle time goes only to an effect that draws its own open editor.
    if (editorOpen.load() && target != nullptr && (target->flags & effFlagsHasEditor) != 0) {
        Dispatch(target, effEditIdle);
    }
    std::int32_t ended = -1;
    {
        std::lock_guard guard(captureLock);
        // Each call counts down the value OnAutomate sets to 5, so the capture ends on the fifth
        // Idle call with no new report. The sink is called after the lock is released.
        if (endCaptureCountdown != 0) {
            --endCaptureCountdown;
            if (endCaptureCountdown == 0 && capturedIndex >= 0) {
                ended = capturedIndex;
                capturedIndex = -1;
            }
        }
    }
    if (ended >= 0) {
        if (ParamCaptureSink* sink = owner != nullptr ? owner->CaptureSink() : nullptr; sink != nullptr) {
            sink->EndCapture(&ended, 1);
        }
    }
}

// Reports are ignored while this thread is inside SetParameter on this host, for an index outside
// the effect's parameters, and when there is no sink. A report for another index ends the previous
// capture before beginning a new one.
void VstHost::OnAutomate(std::int32_t index, float value)
{
    AEffect* target = effect.load();
    if (settingParameterOn == this || target == nullptr || index < 0 || index >= target->numParams) {
        return;
    }
    ParamCaptureSink* sink = owner != nullptr ? owner->CaptureSink() : nullptr;
    if (sink == nullptr) {
        return;
    }
    std::int32_t ended = -1;
    bool begins = false;
    {
        std::lock_guard guard(captureLock);
        if (capturedIndex >= 0 && capturedIndex != index) {
            ended = capturedIndex;
            capturedIndex = -1;
        }
        if (capturedIndex < 0) {
            capturedIndex = index;
            begins = true;
        }
        // Every report restarts the countdown that Idle uses to end the capture.
        endCaptureCountdown = 5;
    }
    // The sink is called outside the lock, in the order end, begin, change.
    if (ended >= 0) {
        sink->EndCapture(&ended, 1);
    }
    if (begins) {
        sink->BeginCapture(&index, 1);
    }
    sink->ParamsChanged(&index, 1, &value);
}

// ---------------------------------------------------------------------------------------------
// Programs

std::int32_t VstHost::GetProgramCount()
{
    // The count is 0 whenever no effect is loaded, even though numPrograms may still hold the last
    // effect's value.
    return effect.load() != nullptr ? numPrograms : 0;
}

void VstHost::SetProgram(std::int32_t index)
{
    AEffect* target = effect.load();
    // An out-of-range index is not sent to the effect, but the program strip is still invalidated
    // and the panel refreshed from the current values.
    if (target != nullptr && index >= 0 && index < target->numPrograms) {
        Dispatch(target, effSetProgram, index, index);
    }
    if (owner != nullptr) {
        owner->InvalidateProgramStrip(true);
    }
    for (std::int32_t i = 0; i < GetParameterCount(); ++i) {
        ShowOnPanel(i, GetParameter(i));
    }
}

// Selects a program without notifying the owner or refreshing the panel.
void VstHost::SelectProgramQuietly(std::int32_t index)
{
    AEffect* target = effect.load();
    if (target != nullptr && index >= 0 && index < target->numPrograms) {
        Dispatch(target, effSetProgram, index, index);
    }
}

std::int32_t VstHost::GetProgram()
{
    // Without an effect, Dispatch yields 0.
    return static_cast<std::int32_t>(Dispatch(effect.load(), effGetProgram));
}

void VstHost::GetProgramName(std::int32_t index, char* text)
{
    if (text == nullptr) {
        return;
    }
    // The index is checked against both numPrograms and the cache size; outside either, an empty
    // string is returned.
    if (index >= 0 && index < numPrograms && static_cast<std::size_t>(index) < programNames.size()) {
        std::strcpy(text, programNames[static_cast<std::size_t>(index)].data());
    } else {
        text[0] = '\0';
    }
}

void VstHost::CopyCachedName(std::int32_t program, const char* name)
{
    // Program numbers outside the cache are ignored.
    if (program < 0 || static_cast<std::size_t>(program) >= programNames.size()) {
        return;
    }
    // Only the name and its terminator are copied; the rest of the buffer keeps what it held.
    CutText(name, programNames[static_cast<std::size_t>(program)].data(), kProgramNameSize);
}

void VstHost::RefreshCachedName(AEffect* target, std::int32_t program)
{
    // The effect writes into the scratch buffer, so a long name cannot overrun the cache.
    char name[kProgramNameSize] = {};
    ReadEffectText(name,
                   [&](char* scratch) { Dispatch(target, effGetProgramName, program, program, scratch); });
    CopyCachedName(program, name);
}

void VstHost::RefreshProgramName(std::int32_t program)
{
    if (AEffect* target = effect.load(); target != nullptr) {
        RefreshCachedName(target, program);
    }
}

// Every program is visited to read its name, and then the program that was current is selected
// again. For example, with three programs and current 1, the sequence is 0, 1, 2, then 1. When the
// current value is out of range, the last program stays selected.
void VstHost::RefreshProgramNames()
{
    AEffect* target = effect.load();
    if (target == nullptr) {
        return;
    }
    const auto current = static_cast<std::int32_t>(Dispatch(target, effGetProgram));
    for (std::int32_t i = 0; i < numPrograms; ++i) {
        Dispatch(target, effSetProgram, i, i);
        RefreshCachedName(target, i);
    }
    if (current >= 0 && current < numPrograms) {
        Dispatch(target, effSetProgram, current, current);
    }
}

void VstHost::SetProgramName(std::int32_t index, char* name)
{
    if (name == nullptr) {
        return;
    }
    // Only valid indexes update the cache, but every index is passed on to the effect. Without an
    // effect, the caller's name is emptied.
    if (index >= 0 && index < numPrograms) {
        CopyCachedName(index, name);
    }
    if (AEffect* target = effect.load(); target != nullptr) {
        Dispatch(target, effSetProgramName, index, index, name);
    } else {
        name[0] = '\0';
    }
    if (owner != nullptr) {
        owner->MarkStateChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Chunks and parameters

void VstHost::SetChunk(bool isPreset, std::int32_t size, void* data)
{
    // Index 1 asks for a preset chunk and 0 for a bank; the size travels as the value argument.
    Dispatch(effect.load(), effSetChunk, isPreset ? 1 : 0, size, data);
}

std::int32_t VstHost::GetChunk(bool isPreset, void** data)
{
    void* ignored = nullptr;
    // The effect writes the address of its chunk through the pointer argument. With null data a
    // local receives it instead, and the returned size is 0 when no effect is loaded.
    return static_cast<std::int32_t>(
        Dispatch(effect.load(), effGetChunk, isPreset ? 1 : 0, 0, data != nullptr ? data : &ignored));
}

std::int32_t VstHost::GetParameterCount()
{
    AEffect* target = effect.load();
    // A negative parameter count from the effect is taken as 0.
    return target != nullptr ? std::max(target->numParams, 0) : 0;
}

void VstHost::GetEffectName(char* text)
{
    AEffect* target = effect.load();
    ReadEffectText(text, kNameSize,
                   [&](char* scratch) { Dispatch(target, effGetEffectName, 0, 0, scratch); });
}

bool VstHost::ParameterInRange(std::int32_t index)
{
    AEffect* target = effect.load();
    return target != nullptr && index >= 0 && index < target->numParams;
}

float VstHost::GetParameter(std::int32_t index)
{
    AEffect* target = effect.load();
    // Returns 0.0 for an index out of range, with no effect loaded, or for an effect without
    // getParameter.
    if (!ParameterInRange(index) || target->getParameter == nullptr) {
        return 0.0F;
    }
    return target->getParameter(target, index);
}

void VstHost::GetParameterName(std::int32_t index, char* text)
{
    if (ParameterInRange(index) && text != nullptr) {
        Dispatch(effect.load(), effGetParamName, index, 0, text);
    }
}

void VstHost::GetParameterDisplay(std::int32_t index, char* text)
{
    if (ParameterInRange(index) && text != nullptr) {
        Dispatch(effect.load(), effGetParamDisplay, index, 0, text);
    }
}

void VstHost::GetParameterLabel(std::int32_t index, char* text)
{
    if (ParameterInRange(index) && text != nullptr) {
        Dispatch(effect.load(), effGetParamLabel, index, 0, text);
    }
}

void VstHost::SetParameter(std::int32_t index, float value)
{
    // The previous marker is restored afterwards, so a nested SetParameter on another host does
    // not clear this one. The owner is marked changed even when the index is out of range.
    const VstHost* outer = settingParameterOn;
    settingParameterOn = this;
    AEffect* target = effect.load();
    if (ParameterInRange(index) && target->setParameter != nullptr) {
        target->setParameter(target, index, value);
        ShowOnPanel(index, value);
    }
    settingParameterOn = outer;
    if (owner != nullptr) {
        owner->MarkStateChanged();
    }
}

void VstHost::ShowOnPanel(std::int32_t index, float value)
{
    // Runs under panelLock, so that CloseEditor cannot delete the panel during the call.
    std::lock_guard guard(panelLock);
    if (panel != nullptr) {
        panel->ShowParameterValue(index, value);
    }
}

void VstHost::Reserved() {}

void VstHost::Randomize()
{
    for (std::int32_t i = 0; i < GetParameterCount(); ++i) {
        // Scaled by the library's own range, so the values stay within 0.0 to 1.0 on every platform.
        SetParameter(i, static_cast<float>(std::rand() / static_cast<double>(RAND_MAX)));
    }
}

// No time information is provided: the result is always null.
void* VstHost::GetTimeInfo(std::int32_t /*flags*/)
{
    return nullptr;
}

}  // namespace plex
