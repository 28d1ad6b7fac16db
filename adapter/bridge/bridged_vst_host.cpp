/*
 * Runs an effect in a separate helper process while looking to the VstHost base like an in-process
 * effect. A standIn AEffect record routes the base's editor opcodes and parameter reads and writes
 * to this host, and the overridden operations write their arguments into the shared BridgeRecord
 * and make a request through the channel. Every request goes through Call with lock held; a
 * failure becomes a stop reason, and a reply brings queued edits and published parameter values
 * into the caches. Those caches, per-program snapshots and the last chunk keep answering after the
 * helper stops, and Restart rebuilds the effect from them.
 */
#include "bridged_vst_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "platform.h"

namespace plex::bridge {

namespace {

// Valid only for effects whose resvd1 holds a VstHost that really is a BridgedVstHost; casting to
// VstHost first and then down keeps the pointer adjustment right even if the base does not sit at
// offset zero.
BridgedVstHost* HostOf(AEffect* effect)
{
    // The stand-in's resvd1 holds its host as a VstHost pointer.
    return static_cast<BridgedVstHost*>(reinterpret_cast<VstHost*>(effect->resvd1));
}

// Maps a call's outcome to what StoppedText reports: Replied means Running, and NotRunning, like
// any value outside the listed cases, ends as NotStarted.
StopReason ReasonFor(CallOutcome outcome)
{
    switch (outcome) {
    case CallOutcome::Crashed:
        return StopReason::Crashed;
    case CallOutcome::Exited:
        return StopReason::Exited;
    case CallOutcome::NotResponding:
        return StopReason::NotResponding;
    case CallOutcome::Replied:
        return StopReason::Running;
    case CallOutcome::NotRunning:
        break;
    }
    return StopReason::NotStarted;
}

// Views a plain field of the shared record as atomic so this process and the helper can exchange
// counters such as the heartbeat and the edit positions without torn reads; the field must meet
// atomic_ref's alignment.
std::atomic_ref<std::uint32_t> Shared(std::uint32_t& field)
{
    return std::atomic_ref<std::uint32_t>(field);
}

// A copy of the message the helper sent with the Load reply, so LoadPlugin can show it after lock
// is released rather than while holding it.
struct PendingMessage {
    bool present = false;
    char text[kTextBytes] = {};
    char title[kTextBytes] = {};
    platform::MessageStyle style = platform::MessageStyle::SystemModal;
};

}  // namespace

BridgedVstHost::BridgedVstHost(VstHostOwner* owner, bool fixedBlocks, std::string helperPath,
                               std::uint32_t deadline)
    : VstHost(owner, fixedBlocks), helperPath(std::move(helperPath)), deadline(deadline)
{
    // Room for every cached value from the start: readers on other threads never see it move.
    cachedValues = std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(kCachedParameters));
    // Only these three entries are set: the base reaches the dispatcher for the editor, and the
    // parameter functions answer from the cache or from the helper.
    standIn.dispatcher = StandInDispatcher;
    standIn.getParameter = StandInGetParameter;
    standIn.setParameter = StandInSetParameter;
}

BridgedVstHost::~BridgedVstHost()
{
    StopIdle();
    // Qualified so this class's UnloadPlugin runs, which stops the channel as well as unloading
    // through the base.
    BridgedVstHost::UnloadPlugin();
}

// 0 when no helper runs; read under lock so it cannot race a Start or Stop on another thread.
std::uint32_t BridgedVstHost::HelperProcessId()
{
    std::lock_guard guard(lock);
    return channel.Running() ? channel.HelperProcessId() : 0;
}

// ---------------------------------------------------------------------------------------------
// The stand-in record's functions

VstIntPtr BridgedVstHost::StandInDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t /*index*/,
                                            VstIntPtr /*value*/, void* ptr, float /*opt*/)
{
    // The editor's opening and closing, sent by the base's own editor code, go to the helper; every
    // other opcode the base would send reaches the helper through an overridden operation.
    // effEditIdle needs nothing here: the helper runs the editor's idle time on its own timer.
    switch (opcode) {
    case effEditOpen:
        // 1 only when the helper confirmed the editor opened in the given parent window.
        return HostOf(effect)->OpenEditorInHelper(ptr) ? 1 : 0;
    case effEditClose:
        HostOf(effect)->CloseEditorInHelper();
        return 0;
    default:
        return 0;
    }
}

float BridgedVstHost::StandInGetParameter(AEffect* effect, std::int32_t index)
{
    BridgedVstHost* host = HostOf(effect);
    // Fast path without lock: indices below cachedCount answer from the cache that replies and
    // edits keep current, so reads do not wait behind a request in progress. Other indices become
    // a request, answering 0 without a helper or when the call fails.
    if (index >= 0 && index < host->cachedCount) {
        return host->cachedValues[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    }
    std::lock_guard guard(host->lock);
    if (!host->channel.Running()) {
        return 0.0F;
    }
    host->channel.Record().arg[0] = index;
    return host->Call(Request::GetParameter) ? host->channel.Record().replyValue : 0.0F;
}

void BridgedVstHost::StandInSetParameter(AEffect* effect, std::int32_t index, float value)
{
    BridgedVstHost* host = HostOf(effect);
    // Every set goes to the helper synchronously; the cache is not touched here and changes only
    // when the reply publishes values or carries an edit.
    std::lock_guard guard(host->lock);
    if (!host->channel.Running()) {
        return;
    }
    host->channel.Record().arg[0] = index;
    host->channel.Record().value = value;
    host->Call(Request::SetParameter);
}

// ---------------------------------------------------------------------------------------------
// Requests

bool BridgedVstHost::Call(Request request)
{
    // Loading starts the process and the effect, which may take a while on a busy machine.
    constexpr DWORD kLoadPatience = 5;
    // Every caller in this file holds lock, which guards the single shared record that each
    // request uses for its arguments and reply.
    if (!channel.Running()) {
        return false;
    }
    BridgeRecord& record = channel.Record();
    record.request = static_cast<std::int32_t>(request);
    // Refreshed on every request, since the owner's sink may be attached or removed at any time,
    // so the helper knows whether a sink exists at all.
    Shared(record.captureWanted).store(OwnerCaptureSink() != nullptr ? 1 : 0);
    const bool editor = request == Request::EditorOpen || request == Request::EditorClose;
    // The editor flag goes to the channel for EditorOpen and EditorClose, which the helper serves
    // on its window thread; Load is given kLoadPatience times the usual wait.
    const CallOutcome outcome = channel.Call(request == Request::Load ? kLoadPatience : 1, editor);
    // Any outcome but Replied records why the helper stopped; the call then fails and callers fall
    // back on cached state.
    if (outcome != CallOutcome::Replied) {
        NoteStopped(outcome);
        return false;
    }
    // A reply shows the helper alive, however long its heartbeat stood still meanwhile.
    lastBeat = Shared(record.heartbeat).load();
    lastBeatTick = GetTickCount();
    // The edits first: the values published with the reply are newer than any of them.
    TakeEdits();
    // Values are taken only when the helper flagged them; otherwise the cache stays as the edits
    // left it.
    if ((record.replyFlags & kReplyParameters) != 0) {
        TakeParameters();
    }
    if ((record.replyFlags & kReplyStateChanged) != 0) {
        MarkStateChanged();
    }
    return true;
}

void BridgedVstHost::NoteStopped(CallOutcome outcome)
{
    // The crash code is stored for every stop outcome, but StoppedText shows it only for Crashed.
    crashCode.store(channel.CrashCode());
    stopReason.store(ReasonFor(outcome));
}

void BridgedVstHost::TakeEdits()
{
    // Runs with lock held (by Call or Idle). Drains the ring between editsRead and editsWritten:
    // Value reports update cachedValues at once, the other kinds wait in pending for DeliverEdits,
    // and what does not fit in pending is dropped.
    BridgeRecord& record = channel.Record();
    // Acquire, so the reports stored before the writer published editsWritten are seen complete
    // here.
    const std::uint32_t written = Shared(record.editsWritten).load(std::memory_order_acquire);
    std::uint32_t read = Shared(record.editsRead).load(std::memory_order_relaxed);
    // The unsigned difference survives wraparound: read 4294967294 and written 3 give 5. More than
    // kEditSlots means the writer has lapped the reader, so only the newest kEditSlots slots are
    // read.
    if (written - read > kEditSlots) {
        read = written - kEditSlots;  // never more than the queue holds, whatever the record says
    }
    {
        std::lock_guard guard(pendingLock);
        for (; read != written; ++read) {
            const EditReport report = record.edits[read % kEditSlots];
            const auto kind = static_cast<EditKind>(report.kind);
            if (kind == EditKind::Value) {
                // Reports for indices outside the cache are ignored.
                if (report.index >= 0 && report.index < cachedCount.load()) {
                    const auto index = static_cast<std::size_t>(report.index);
                    cachedValues[index].store(report.value, std::memory_order_relaxed);
                    // Also what a restart brings back.
                    if (lastProgram >= 0 && static_cast<std::size_t>(lastProgram) < programValues.size() &&
                        index < programValues[static_cast<std::size_t>(lastProgram)].size()) {
                        programValues[static_cast<std::size_t>(lastProgram)][index] = report.value;
                    }
                }
            } else if (pendingCount < pending.size()) {
                // A full pending list drops the report rather than making the caller wait.
                pending[pendingCount++] = report;
            }
        }
    }
    // Release, so the helper sees the slots freed only after they were copied out.
    Shared(record.editsRead).store(written, std::memory_order_release);
    // Cleared with exchange so a flag the helper raises meanwhile is not lost: it is seen now or
    // stays set for the next pass.
    if (Shared(record.stateDirty).exchange(0) != 0) {
        MarkStateChanged();
    }
}

void BridgedVstHost::DeliverEdits()
{
    // Serialises delivery without waiting, since Process and Idle may both call this.
    std::unique_lock delivering(deliverLock, std::try_to_lock);
    if (!delivering.owns_lock()) {
        return;  // another thread is delivering; what it leaves is delivered next time
    }
    // A local batch so the sink runs without pendingLock held, while TakeEdits can keep filling
    // pending meanwhile.
    std::array<EditReport, 2 * kEditSlots> batch;
    // Loops until pending is empty, so reports added during delivery still go out in this call.
    for (;;) {
        std::size_t count = 0;
        {
            std::lock_guard guard(pendingLock);
            count = pendingCount;
            std::copy_n(pending.begin(), count, batch.begin());
            pendingCount = 0;
        }
        if (count == 0) {
            return;
        }
        // Read again for each batch; with no sink the batch is discarded.
        ParamCaptureSink* sink = OwnerCaptureSink();
        // Each report goes to the sink on its own, as one-element arrays.
        for (std::size_t i = 0; i < count && sink != nullptr; ++i) {
            const std::int32_t index = batch[i].index;
            switch (static_cast<EditKind>(batch[i].kind)) {
            case EditKind::Begin:
                sink->BeginCapture(&index, 1);
                break;
            case EditKind::Changed:
                sink->ParamsChanged(&index, 1, &batch[i].value);
                break;
            case EditKind::End:
                sink->EndCapture(&index, 1);
                break;
            // Value reports never reach pending; the case only completes the switch.
            case EditKind::Value:
                break;
            }
        }
    }
}

void BridgedVstHost::Idle()
{
    // The base's idle work runs first, whatever the helper's state.
    VstHost::Idle();
    {
        // try_to_lock, so Idle never waits behind a long request.
        std::unique_lock guard(lock, std::try_to_lock);
        if (!guard.owns_lock() || !channel.Running()) {
            return;  // a request is under way: its reply brings the edits
        }
        // A helper that ended between requests (its editor crashed, say) is noticed here, and one
        // whose heartbeat stands still (its editor hangs).
        if (const CallOutcome outcome = channel.Check(); outcome != CallOutcome::Replied) {
            NoteStopped(outcome);
            return;
        }
        // A changed heartbeat restarts the deadline; one unchanged for longer than deadline
        // milliseconds (GetTickCount counts milliseconds, and the unsigned subtraction survives
        // its wrap) ends the helper through GiveUp, whose outcome is recorded.
        if (const std::uint32_t beat = Shared(channel.Record().heartbeat).load(); beat != lastBeat) {
            lastBeat = beat;
            lastBeatTick = GetTickCount();
        } else if (GetTickCount() - lastBeatTick > deadline) {
            NoteStopped(channel.GiveUp());
            return;
        }
        // Refreshed so the helper learns of a sink attached or removed between requests.
        Shared(channel.Record().captureWanted).store(OwnerCaptureSink() != nullptr ? 1 : 0);
        TakeEdits();
    }
    // Outside lock, so sink callbacks neither block requests nor deadlock by calling back into an
    // operation that takes lock.
    DeliverEdits();
}

bool BridgedVstHost::OpenEditorInHelper(void* anchor)
{
    std::lock_guard guard(lock);
    if (!channel.Running() || anchor == nullptr) {
        return false;
    }
    BridgeRecord& record = channel.Record();
    // The anchor window and its top-level ancestor go as handle bits in two int32 arguments;
    // window handles are shared across processes and their significant bits fit in 32, so the
    // helper can use them.
    record.arg[0] = static_cast<std::int32_t>(HandleBits(anchor));
    record.arg[1] = static_cast<std::int32_t>(HandleBits(GetAncestor(static_cast<HWND>(anchor), GA_ROOT)));
    // Succeeds only on a reply whose result is 1.
    return Call(Request::EditorOpen) && record.result == 1;
}

void BridgedVstHost::CloseEditorInHelper()
{
    std::lock_guard guard(lock);
    if (channel.Running()) {
        Call(Request::EditorClose);
    }
}

void BridgedVstHost::TakeParameters()
{
    const BridgeRecord& record = channel.Record();
    // Copies the smaller of the helper's count and the local cachedCount, a negative count giving
    // none: a helper count of 12 with a local cache of 8 copies 8.
    const std::int32_t count = std::clamp(record.cachedCount, 0, cachedCount.load());
    for (std::int32_t i = 0; i < count; ++i) {
        cachedValues[static_cast<std::size_t>(i)].store(record.parameters[i], std::memory_order_relaxed);
    }
    // The published program becomes the current one, and its values become that program's snapshot
    // for ShowLastKnownProgram and Restart; an out-of-range program updates only the cache.
    lastProgram = record.cachedProgram;
    if (lastProgram >= 0 && static_cast<std::size_t>(lastProgram) < programValues.size()) {
        programValues[static_cast<std::size_t>(lastProgram)].assign(record.parameters,
                                                                    record.parameters + count);
    }
}

void BridgedVstHost::ShowLastKnownProgram(std::int32_t index)
{
    // Used when no helper runs: selecting a program then shows the values last seen for it. A
    // program never seen has an empty snapshot and leaves the cache unchanged.
    if (index < 0 || static_cast<std::size_t>(index) >= programValues.size()) {
        return;
    }
    lastProgram = index;
    const std::vector<float>& values = programValues[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < values.size() && i < static_cast<std::size_t>(cachedCount.load()); ++i) {
        cachedValues[i].store(values[i], std::memory_order_relaxed);
    }
}

// ---------------------------------------------------------------------------------------------
// Loading and unloading

void BridgedVstHost::LoadPlugin(const char* path)
{
    // Any previous effect and helper go first, so a failed load leaves no effect at all.
    BridgedVstHost::UnloadPlugin();
    if (path == nullptr || std::strlen(path) >= kPathBytes) {
        return;  // as in process: a path that does not fit names no library
    }
    // Filled under lock and applied after it is released: AdoptStandIn, SetCachedProgramName and
    // the message run without lock.
    EffectFacts facts = {};
    std::vector<std::array<char, kProgramNameBytes>> names;
    PendingMessage message;
    {
        std::lock_guard guard(lock);
        if (!channel.Start(helperPath.c_str(), FixedBlocks(), deadline)) {
            // With no effect adopted, StoppedText, which needs an effect, reports nothing for this
            // failure.
            stopReason.store(StopReason::NotStarted);
            return;
        }
        stopReason.store(StopReason::Running);
        crashCode.store(0);
        BridgeRecord& record = channel.Record();
        // Zero-filled to kPathBytes first; the path is shorter than kPathBytes by the check above,
        // so its copy is always terminated.
        std::memset(channel.Payload(), 0, kPathBytes);
        std::memcpy(channel.Payload(), path, std::strlen(path));
        const bool replied = Call(Request::Load);
        if (replied && (record.replyFlags & kReplyMessage) != 0) {
            message.present = true;
            std::memcpy(message.text, record.messageText, sizeof message.text);
            std::memcpy(message.title, record.messageTitle, sizeof message.title);
            // Terminated here whatever the helper wrote.
            message.text[kTextBytes - 1] = '\0';
            message.title[kTextBytes - 1] = '\0';
            message.style = static_cast<platform::MessageStyle>(record.messageStyle);
        }
        const bool loaded = replied && record.result == 1;
        if (loaded) {
            facts = {
                record.numInputs, record.numOutputs, record.numPrograms,       record.numParams,
                record.flags,     record.uniqueID,   record.canReplacing != 0, record.programChunks != 0};
            // At most kCachedParameters values are cached; higher indices ask the helper on each
            // read.
            const std::int32_t cached = std::clamp(facts.numParams, 0, kCachedParameters);
            cachedCount = cached;
            // One empty snapshot per program, filled as values are published; a negative program
            // count gives none.
            programValues.assign(static_cast<std::size_t>(std::max(facts.numPrograms, 0)), {});
            TakeParameters();
            record.arg[0] = kNamesAsCached;
            // The reply gives the count of names in result and the names in the payload, each
            // kProgramNameBytes apart, each cut to its last byte.
            if (Call(Request::ProgramNames)) {
                names.resize(static_cast<std::size_t>(std::max(record.result, 0)));
                for (std::size_t i = 0; i < names.size(); ++i) {
                    std::memcpy(names[i].data(), channel.Payload() + i * kProgramNameBytes,
                                kProgramNameBytes);
                    names[i].back() = '\0';
                }
            }
        }
        // A helper that stopped during the later requests also counts as a failed load; -1 in
        // numParams marks it so nothing is adopted below.
        if (!loaded || !channel.Running()) {
            // No effect to run (or the helper stopped while loading): no helper is kept for it.
            channel.Stop();
            cachedCount = 0;
            facts.numParams = -1;
        }
    }
    if (facts.numParams >= 0 && stopReason.load() == StopReason::Running) {
        AdoptStandIn(&standIn, facts, path);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SetCachedProgramName(static_cast<std::int32_t>(i), names[i].data());
        }
    }
    // Shown last, with lock released and the effect already adopted.
    if (message.present) {
        platform::ShowMessage(message.text, message.title, message.style);
    }
}

bool BridgedVstHost::UnloadPlugin()
{
    // The base unloads first; with cachedCount 0, parameter reads take the locked path, which
    // answers 0 once the channel is stopped.
    VstHost::UnloadPlugin();
    std::lock_guard guard(lock);
    channel.Stop();
    cachedCount = 0;
    return true;
}

bool BridgedVstHost::StoppedText(char* text, std::size_t size)
{
    // False, with text untouched, while the helper runs or when there is no effect; otherwise the
    // reason for the stop is formatted into text.
    if (text == nullptr || size == 0 || !HasEffect()) {
        return false;
    }
    switch (stopReason.load()) {
    case StopReason::Crashed:
        std::snprintf(text, size, "%s stopped: crashed (code 0x%08lX)", PluginName(),
                      static_cast<unsigned long>(crashCode.load()));
        return true;
    case StopReason::NotResponding:
        std::snprintf(text, size, "%s stopped: not responding", PluginName());
        return true;
    case StopReason::Exited:
        std::snprintf(text, size, "%s stopped: ended", PluginName());
        return true;
    case StopReason::NotStarted:
        std::snprintf(text, size, "%s stopped: its process could not be started", PluginName());
        return true;
    case StopReason::Running:
        break;
    }
    return false;
}

bool BridgedVstHost::Restart()
{
    // Only for an effect whose helper has stopped.
    if (!HasEffect() || stopReason.load() == StopReason::Running) {
        return false;
    }
    // What the effect last had: the current program, the bank chunk or every program's name and
    // values, and the format it ran in.
    const std::int32_t program = lastProgram;
    // Gathered before LoadPlugin, which reassigns programValues and cachedCount and replaces the
    // state read here.
    const bool chunks = ProgramChunks();
    const std::vector<std::uint8_t> bank = chunk;
    std::vector<std::vector<float>> values = programValues;
    if (values.empty()) {
        // An effect without programs: its current values.
        values.emplace_back();
        for (std::int32_t i = 0; i < cachedCount; ++i) {
            values.back().push_back(cachedValues[static_cast<std::size_t>(i)].load());
        }
    }
    // resumed follows Resume and Suspend, so an effect that was running resumes after the reload.
    const bool wasRunning = resumed.load();
    std::vector<std::array<char, kProgramNameBytes>> names(static_cast<std::size_t>(GetProgramCount()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        GetProgramName(static_cast<std::int32_t>(i), names[i].data());
    }
    const std::string path = DllPath();
    const double rate = SampleRate();
    const std::int32_t block = BlockSize();

    LoadPlugin(path.c_str());
    if (!HasEffect()) {
        return false;
    }
    // The old sample rate and block size are sent before any settings.
    SetFormat(1, static_cast<std::int32_t>(rate), block);
    // With a saved chunk the bank is restored in one piece and the names read again. Otherwise
    // each program is selected quietly, renamed and given its saved values; programs never seen
    // are skipped, and an effect without programs has its single snapshot set without selecting
    // one.
    if (chunks && !bank.empty()) {
        SetChunk(false, static_cast<std::int32_t>(bank.size()), const_cast<std::uint8_t*>(bank.data()));
        RefreshProgramNames();
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].empty()) {
                continue;
            }
            if (i < names.size()) {
                SelectProgramQuietly(static_cast<std::int32_t>(i));
                SetProgramName(static_cast<std::int32_t>(i), names[i].data());
            }
            for (std::size_t j = 0; j < values[i].size(); ++j) {
                SetParameter(static_cast<std::int32_t>(j), values[i][j]);
            }
        }
    }
    // Reselects the program current before the stop; skipped for effects without programs.
    if (!names.empty()) {
        SetProgram(program);
    }
    if (wasRunning) {
        Resume();
    }
    // A helper that stopped again while being restored makes Restart answer false.
    return stopReason.load() == StopReason::Running;
}

// ---------------------------------------------------------------------------------------------
// Format and processing

void BridgedVstHost::SetFormat(std::int32_t ignored, std::int32_t sampleRate, std::int32_t blockSize)
{
    VstHost::SetFormat(ignored, sampleRate, blockSize);
    // The base records the format whether or not a helper runs; only a running helper is told.
    std::lock_guard guard(lock);
    if (!HasEffect() || !channel.Running()) {
        return;
    }
    channel.Record().arg[0] = sampleRate;
    channel.Record().arg[1] = blockSize;
    Call(Request::SetFormat);
}

void BridgedVstHost::Process(float** inputs, float** outputs, std::int32_t frames, VstEvents* /*events*/)
{
    if (inputs == nullptr || outputs == nullptr || frames <= 0 || !HasEffect()) {
        return;
    }
    ProcessInHelper(inputs, outputs, frames);
    // Edits the effect reported while processing reach the sink on this thread, as in process.
    DeliverEdits();
}

// Audio travels in the payload area, left channel at its start and right kAudioCapacity floats on,
// so each request carries at most kAudioCapacity frames: 2.5 times that many frames take three
// requests. Only channels 0 and 1 are handled.
void BridgedVstHost::ProcessInHelper(float** inputs, float** outputs, std::int32_t frames)
{
    std::lock_guard guard(lock);
    auto* left = reinterpret_cast<float*>(channel.Running() ? channel.Payload() : nullptr);
    float* right = left != nullptr ? left + kAudioCapacity : nullptr;
    std::int32_t done = 0;
    while (done < frames && channel.Running()) {
        const std::int32_t count = std::min(frames - done, kAudioCapacity);
        const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
        std::memcpy(left, inputs[0] + done, bytes);
        std::memcpy(right, inputs[1] + done, bytes);
        channel.Record().arg[0] = count;
        // A failed request ends the loop; the frames from done on are passed through below.
        if (!Call(Request::Process)) {
            break;
        }
        std::memcpy(outputs[0] + done, left, bytes);
        std::memcpy(outputs[1] + done, right, bytes);
        done += count;
    }
    // Without the helper the rest passes unchanged.
    for (int c = 0; c < 2 && done < frames; ++c) {
        // Skipped when processing in place, where the input already is the output.
        if (outputs[c] != inputs[c]) {
            std::memcpy(outputs[c] + done, inputs[c] + done,
                        static_cast<std::size_t>(frames - done) * sizeof(float));
        }
    }
}

void BridgedVstHost::Resume()
{
    // Recorded before the request, so Restart knows whether to resume even when the helper is
    // down.
    resumed.store(true);
    std::lock_guard guard(lock);
    if (HasEffect()) {
        Call(Request::Resume);
    }
}

void BridgedVstHost::Suspend()
{
    resumed.store(false);
    std::lock_guard guard(lock);
    if (HasEffect()) {
        Call(Request::Suspend);
    }
}

// ---------------------------------------------------------------------------------------------
// Programs

void BridgedVstHost::SetProgram(std::int32_t index)
{
    {
        // lock is released before the base call.
        std::lock_guard guard(lock);
        SendProgram(index, false);
    }
    // The strip and the panel as in process; the stand-in's dispatcher sends nothing more.
    VstHost::SetProgram(index);
}

void BridgedVstHost::SelectProgramQuietly(std::int32_t index)
{
    std::lock_guard guard(lock);
    SendProgram(index, true);
}

void BridgedVstHost::SendProgram(std::int32_t index, bool quietly)
{
    // Caller holds lock. With a helper the request goes out; without one the cache switches to the
    // program's last seen values.
    if (HasEffect() && channel.Running()) {
        channel.Record().arg[0] = index;
        channel.Record().arg[1] = quietly ? 1 : 0;
        Call(Request::SetProgram);
    } else if (HasEffect()) {
        ShowLastKnownProgram(index);
    }
}

std::int32_t BridgedVstHost::GetProgram()
{
    std::lock_guard guard(lock);
    if (!HasEffect()) {
        return 0;
    }
    // Without a helper, or when the request fails, answers the program last seen.
    if (Call(Request::GetProgram)) {
        lastProgram = channel.Record().result;
    }
    return lastProgram;
}

void BridgedVstHost::SetProgramName(std::int32_t index, char* name)
{
    if (name == nullptr) {
        return;
    }
    {
        std::lock_guard guard(lock);
        if (HasEffect() && channel.Running()) {
            BridgeRecord& record = channel.Record();
            record.arg[0] = index;
            // Cut to kTextBytes minus one so the shared text stays terminated; the base then
            // receives the full name.
            const std::size_t length = strnlen(name, kTextBytes - 1);
            std::memcpy(record.text, name, length);
            record.text[length] = '\0';
            Call(Request::SetProgramName);
        }
    }
    VstHost::SetProgramName(index, name);
}

void BridgedVstHost::RefreshProgramNames()
{
    std::vector<std::array<char, kProgramNameBytes>> names;
    {
        std::lock_guard guard(lock);
        if (!HasEffect() || !channel.Running()) {
            return;
        }
        channel.Record().arg[0] = kNamesAskAll;
        if (!Call(Request::ProgramNames)) {
            return;
        }
        // Same reply layout as at load: the count in result, the names in the payload
        // kProgramNameBytes apart.
        names.resize(static_cast<std::size_t>(std::max(channel.Record().result, 0)));
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::memcpy(names[i].data(), channel.Payload() + i * kProgramNameBytes, kProgramNameBytes);
            names[i].back() = '\0';
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        SetCachedProgramName(static_cast<std::int32_t>(i), names[i].data());
    }
}

void BridgedVstHost::LoadPreset(std::FILE* stream)
{
    // Read here, applied through the operations above; at its end the base asks the effect for the
    // current program's name, which the stand-in cannot answer: the helper's answer replaces it.
    VstHost::LoadPreset(stream);
    // GetProgram asks the helper first; then only that program's name is read from its place in
    // the payload.
    const std::int32_t program = GetProgram();
    std::array<char, kProgramNameBytes> name = {};
    {
        std::lock_guard guard(lock);
        if (!HasEffect() || !channel.Running()) {
            return;
        }
        channel.Record().arg[0] = program;
        // Ends quietly when the program lies outside the names returned.
        if (!Call(Request::ProgramNames) || program < 0 || program >= channel.Record().result) {
            return;
        }
        std::memcpy(name.data(), channel.Payload() + static_cast<std::size_t>(program) * kProgramNameBytes,
                    kProgramNameBytes);
        name.back() = '\0';
    }
    SetCachedProgramName(program, name.data());
}

// ---------------------------------------------------------------------------------------------
// Chunks and parameter texts

void BridgedVstHost::SetChunk(bool isPreset, std::int32_t size, void* data)
{
    // Chunks go over in pieces of at most kPayloadBytes, each PutChunkBytes carrying total, offset
    // and size: a total of 2.5 payloads takes three pieces. SetChunk then applies the total; a
    // null data pointer sends a zero total with arg[2] at 0.
    std::lock_guard guard(lock);
    if (!HasEffect() || !channel.Running()) {
        return;
    }
    BridgeRecord& record = channel.Record();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::int32_t total = bytes != nullptr ? std::max(size, 0) : 0;
    for (std::int32_t offset = 0; offset < total;) {
        const std::int32_t piece = std::min<std::int32_t>(total - offset, kPayloadBytes);
        std::memcpy(channel.Payload(), bytes + offset, static_cast<std::size_t>(piece));
        record.arg[0] = total;
        record.arg[1] = offset;
        record.arg[2] = piece;
        // A failed piece abandons the whole chunk, and SetChunk is not sent.
        if (!Call(Request::PutChunkBytes)) {
            return;
        }
        offset += piece;
    }
    record.arg[0] = isPreset ? 1 : 0;
    record.arg[1] = total;
    record.arg[2] = data != nullptr ? 1 : 0;
    Call(Request::SetChunk);
}

std::int32_t BridgedVstHost::GetChunk(bool isPreset, void** data)
{
    std::lock_guard guard(lock);
    if (!HasEffect()) {
        return 0;
    }
    // Without the helper the last chunk taken stands for the effect's settings.
    std::int32_t size = static_cast<std::int32_t>(chunk.size());
    // The first piece comes with the GetChunk reply and the rest through ReadChunkBytes, each of
    // which must return exactly the size asked. Only a complete chunk replaces the cached one;
    // otherwise the older cached chunk's size is returned.
    if (channel.Running()) {
        BridgeRecord& record = channel.Record();
        record.arg[0] = isPreset ? 1 : 0;
        if (Call(Request::GetChunk)) {
            size = record.result;
            std::vector<std::uint8_t> taken(static_cast<std::size_t>(std::max(size, 0)));
            const std::size_t first = std::min<std::size_t>(taken.size(), kPayloadBytes);
            std::memcpy(taken.data(), channel.Payload(), first);
            bool complete = true;
            for (std::size_t offset = first; offset < taken.size();) {
                const std::size_t piece = std::min<std::size_t>(taken.size() - offset, kPayloadBytes);
                record.arg[0] = static_cast<std::int32_t>(offset);
                record.arg[1] = static_cast<std::int32_t>(piece);
                if (!Call(Request::ReadChunkBytes) || record.result != static_cast<std::int32_t>(piece)) {
                    complete = false;
                    break;
                }
                std::memcpy(taken.data() + offset, channel.Payload(), piece);
                offset += piece;
            }
            if (complete) {
                chunk = std::move(taken);
            } else {
                size = static_cast<std::int32_t>(chunk.size());
            }
        }
    }
    // Points into the chunk cache this host owns, valid until chunk is next replaced.
    if (data != nullptr) {
        *data = size > 0 ? chunk.data() : nullptr;
    }
    return size;
}

void BridgedVstHost::AskText(std::int32_t index, TextKind kind, char* text)
{
    // Indices outside the parameter count are rejected before locking. The helper's text is
    // terminated at kTextBytes minus one before the copy, so the caller's buffer must hold
    // kTextBytes bytes.
    if (text == nullptr || index < 0 || index >= GetParameterCount()) {
        return;
    }
    std::lock_guard guard(lock);
    if (!channel.Running()) {
        return;
    }
    BridgeRecord& record = channel.Record();
    record.arg[0] = index;
    record.arg[1] = static_cast<std::int32_t>(kind);
    if (Call(Request::ParameterText)) {
        record.text[kTextBytes - 1] = '\0';
        std::strcpy(text, record.text);
    }
}

void BridgedVstHost::GetParameterName(std::int32_t index, char* text)
{
    // Each of these three asks for one TextKind through AskText, leaving text untouched without a
    // helper or when the request fails.
    AskText(index, TextKind::Name, text);
}

void BridgedVstHost::GetParameterDisplay(std::int32_t index, char* text)
{
    AskText(index, TextKind::Display, text);
}

void BridgedVstHost::GetParameterLabel(std::int32_t index, char* text)
{
    AskText(index, TextKind::Label, text);
}

}  // namespace plex::bridge
