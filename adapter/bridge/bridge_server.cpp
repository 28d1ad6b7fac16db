/*
 * Serves the bridge's requests inside the helper: BridgeServer reads the request from the shared
 * record, runs it on a ServedHost, and writes the result, flags and cached parameter values back.
 * Serve records the calling thread for the length of one request. RelayMessage and
 * MarkStateChanged use that to tell whether they run inside a request, and attach messages and
 * state changes to its reply; outside one they use the record's stateDirty. Automation and capture
 * reports go into the record's edit ring through QueueEdit without any request. Idle ticks advance
 * the heartbeat. The static relay makes the most recently constructed server the one whose replies
 * carry the effect's messages.
 */
#include "bridge_server.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace plex::bridge {

namespace {

// The server whose requests' replies carry the effect's messages.
BridgeServer* relayServer = nullptr;

// At most size - 1 bytes are copied and the copy is always terminated: a 300-character text in a
// 256-byte field keeps 255 characters. A null source yields an empty string.
void CopyText(char* to, std::size_t size, const char* from)
{
    const char* text = from != nullptr ? from : "";
    // strnlen bounds the scan, so a source with no terminator within size - 1 bytes is still cut
    // safely.
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(to, text, length);
    to[length] = '\0';
}

// The helper's VstHost: the adapter's own, which also passes every automation report's value on, so
// that the adapter's copy of the values follows edits made in the editor.
class ServedHost : public VstHost {
public:
    ServedHost(VstHostOwner* owner, bool fixedBlocks, BridgeServer& server)
        : VstHost(owner, fixedBlocks), server(server)
    {
    }
    // The beat comes before the host's idle work, so an idle call that hangs leaves the heartbeat
    // standing still.
    void Idle() override
    {
        server.Beat();
        VstHost::Idle();
    }
    void OnAutomate(std::int32_t index, float value) override
    {
        // Only indices of the loaded effect's parameters go into the queue; the base class still
        // receives every report.
        if (HasEffect() && index >= 0 && index < GetParameterCount()) {
            server.QueueEdit(EditKind::Value, index, value);
        }
        VstHost::OnAutomate(index, value);
    }

private:
    BridgeServer& server;
};

// The record lives in shared memory that the adapter's process also touches, so these fields are
// accessed through atomic_ref.
std::atomic_ref<std::uint32_t> Shared(std::uint32_t& field)
{
    return std::atomic_ref<std::uint32_t>(field);
}

}  // namespace

BridgeServer::BridgeServer(BridgeRecord& record) : record(record)
{
    // Only one server relays at a time: a server constructed later replaces this one.
    relayServer = this;
    platform::SetMessageRelay(RelayMessage);
}

BridgeServer::~BridgeServer()
{
    host.reset();
    platform::SetMessageRelay(nullptr);
    relayServer = nullptr;
}

void BridgeServer::RelayMessage(const char* text, const char* title, platform::MessageStyle style)
{
    // A message goes with the reply to the request that caused it; the first of a request is the
    // one the user is told of. One made between requests has no reply to go with.
    if (relayServer == nullptr || relayServer->servingThread.load() != GetCurrentThreadId()) {
        return;
    }
    BridgeRecord& record = relayServer->record;
    // replyFlags is cleared at the start of each request, so the first message of a request is
    // kept and later ones are dropped.
    if ((record.replyFlags & kReplyMessage) != 0) {
        return;
    }
    CopyText(record.messageText, sizeof record.messageText, text);
    CopyText(record.messageTitle, sizeof record.messageTitle, title);
    record.messageStyle = static_cast<std::int32_t>(style);
    record.replyFlags |= kReplyMessage;
}

ParamCaptureSink* BridgeServer::CaptureSink()
{
    // Without captureWanted, no sink is returned, and the host makes no capture notifications.
    return Shared(record.captureWanted).load() != 0 ? &relay : nullptr;
}

void BridgeServer::MarkStateChanged()
{
    // Inside a request, the change travels with the reply as kReplyStateChanged; otherwise
    // stateDirty tells the adapter on its own.
    if (servingThread.load() == GetCurrentThreadId()) {
        stateChanged = true;
    } else {
        Shared(record.stateDirty).store(1);
    }
}

void BridgeServer::QueueEdit(EditKind kind, std::int32_t index, float value)
{
    // Reports can come from both helper threads; the lock keeps each slot write paired with its
    // index advance.
    std::lock_guard guard(editsLock);
    const std::uint32_t written = Shared(record.editsWritten).load(std::memory_order_relaxed);
    // The unsigned difference stays correct when the counters wrap. With written 600 and read 88,
    // the gap is 512 and the ring is full, so the report is dropped.
    if (written - Shared(record.editsRead).load(std::memory_order_acquire) >= kEditSlots) {
        return;
    }
    record.edits[written % kEditSlots] = {static_cast<std::int32_t>(kind), index, value};
    // The release store publishes the slot written just before, so a reader that acquires
    // editsWritten sees the whole report.
    Shared(record.editsWritten).store(written + 1, std::memory_order_release);
}

void BridgeServer::Beat()
{
    Shared(record.heartbeat).fetch_add(1);
}

void BridgeServer::RelaySink::BeginCapture(const std::int32_t* indices, std::int32_t count)
{
    // Only the first index of a group is queued.
    if (count > 0) {
        server.QueueEdit(EditKind::Begin, indices[0], 0.0F);
    }
}

void BridgeServer::RelaySink::ParamsChanged(const std::int32_t* indices, std::int32_t count,
                                            const float* values)
{
    if (count > 0) {
        server.QueueEdit(EditKind::Changed, indices[0], values[0]);
    }
}

void BridgeServer::RelaySink::EndCapture(const std::int32_t* indices, std::int32_t count)
{
    if (count > 0) {
        server.QueueEdit(EditKind::End, indices[0], 0.0F);
    }
}

bool BridgeServer::RunIdleTick(const MSG& message)
{
    // Only thread timer messages (no window) carrying the host's timer id are taken; a timer id of
    // 0 means the host has no timer.
    if (message.message != WM_TIMER || message.hwnd != nullptr || !host || host->TimerId() == 0 ||
        message.wParam != host->TimerId()) {
        return false;
    }
    host->Idle();
    return true;
}

bool BridgeServer::Serve()
{
    // Set only while the request runs, so messages and changes made between requests are not
    // attached to a reply.
    servingThread.store(GetCurrentThreadId());
    const bool goOn = ServeRequest();
    servingThread.store(0);
    return goOn;
}

bool BridgeServer::ServedOnWindowThread(Request request)
{
    // These requests create or destroy the effect, its windows or its timer, so they must run on
    // the window thread.
    return request == Request::Load || request == Request::Quit || request == Request::EditorOpen ||
           request == Request::EditorClose;
}

bool BridgeServer::ServeRequest()
{
    const auto request = static_cast<Request>(record.request);
    const std::int32_t* arg = record.arg;
    // Reply fields are cleared so that nothing from the previous request goes back with this
    // reply.
    record.result = 0;
    record.replyFlags = 0;
    record.replyValue = 0.0F;
    stateChanged = false;
    if (request == Request::Quit) {
        host.reset();
        // false ends the serving thread's loop; the host has already been destroyed.
        return false;
    }
    if (request == Request::Load) {
        Load();
        PublishParameters();
        return true;
    }
    // Before a Load, any other request is answered with a result of 0.
    if (!host) {
        return true;
    }
    bool publish = true;
    switch (request) {
    case Request::SetFormat:
        host->SetFormat(1, arg[0], arg[1]);
        break;
    case Request::Process: {
        auto* left = reinterpret_cast<float*>(Payload());
        // The right channel starts kAudioCapacity floats after the left. The same arrays serve as
        // input and output, so the effect processes in place.
        float* channels[2] = {left, left + kAudioCapacity};
        static VstEventBlock noEvents = {};
        // Frames are clamped to the payload: with 4 MiB of payload, kAudioCapacity is 524288, so a
        // request for 600000 frames processes 524288.
        host->Process(channels, channels, std::clamp(arg[0], 0, kAudioCapacity),
                      reinterpret_cast<VstEvents*>(&noEvents));
        // Values change in processing only when the effect reports an edit.
        publish = stateChanged;
        break;
    }
    case Request::Resume:
        host->Resume();
        break;
    case Request::Suspend:
        host->Suspend();
        break;
    case Request::SetProgram:
        // A nonzero arg[1] selects the program quietly.
        if (arg[1] != 0) {
            host->SelectProgramQuietly(arg[0]);
        } else {
            host->SetProgram(arg[0]);
        }
        break;
    case Request::GetProgram:
        record.result = host->GetProgram();
        break;
    case Request::SetProgramName:
        // Terminated here in case the adapter filled every byte of the field.
        record.text[kTextBytes - 1] = '\0';
        host->SetProgramName(arg[0], record.text);
        break;
    case Request::ProgramNames: {
        if (arg[0] == kNamesAskAll) {
            host->RefreshProgramNames();
        } else if (arg[0] >= 0) {
            host->RefreshProgramName(arg[0]);
        }
        // Capped by the payload: 4 MiB / 64 bytes = 65536 names.
        const std::int32_t count =
            std::min<std::int32_t>(host->GetProgramCount(), kPayloadBytes / kProgramNameBytes);
        for (std::int32_t i = 0; i < count; ++i) {
            char* name = reinterpret_cast<char*>(Payload()) + static_cast<std::size_t>(i) * kProgramNameBytes;
            // Each slot is zeroed first, so a shorter name is followed by zeros.
            std::memset(name, 0, kProgramNameBytes);
            host->GetProgramName(i, name);
        }
        record.result = count;
        publish = false;
        break;
    }
    case Request::ParameterText: {
        // The effect writes into a generous buffer; the answer is cut to the record's text.
        char text[kTextBytes * 4] = {};
        switch (static_cast<TextKind>(arg[1])) {
        case TextKind::Name:
            host->GetParameterName(arg[0], text);
            break;
        case TextKind::Display:
            host->GetParameterDisplay(arg[0], text);
            break;
        case TextKind::Label:
            host->GetParameterLabel(arg[0], text);
            break;
        }
        CopyText(record.text, sizeof record.text, text);
        publish = false;
        break;
    }
    case Request::SetParameter:
        host->SetParameter(arg[0], record.value);
        break;
    case Request::GetParameter:
        record.replyValue = host->GetParameter(arg[0]);
        publish = false;
        break;
    case Request::PutChunkBytes: {
        const auto total = static_cast<std::size_t>(std::max(arg[0], 0));
        const auto offset = static_cast<std::size_t>(std::max(arg[1], 0));
        const auto bytes = static_cast<std::size_t>(std::clamp<std::int32_t>(arg[2], 0, kPayloadBytes));
        // Offset 0 starts a new chunk: the buffer is sized to the total and zeroed.
        if (offset == 0) {
            incomingChunk.assign(total, 0);
        }
        // A piece must fit inside the buffer, or it is ignored: total 10, offset 8 and 4 bytes
        // give 4 > 2, so nothing is copied.
        if (offset <= incomingChunk.size() && bytes <= incomingChunk.size() - offset) {
            std::memcpy(incomingChunk.data() + offset, Payload(), bytes);
        }
        publish = false;
        break;
    }
    case Request::SetChunk: {
        // The size given is capped at the bytes actually received.
        const auto size =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(arg[1], 0)), incomingChunk.size());
        static std::uint8_t empty = 0;
        // arg[2] == 0 passes no data at all. An empty received chunk still passes a non-null
        // pointer, to a static byte.
        void* data = arg[2] == 0 ? nullptr : (incomingChunk.empty() ? &empty : incomingChunk.data());
        host->SetChunk(arg[0] != 0, static_cast<std::int32_t>(size), data);
        // The received bytes are discarded once handed over; the next chunk starts again at offset
        // 0.
        incomingChunk = {};
        break;
    }
    case Request::GetChunk: {
        void* data = nullptr;
        const std::int32_t size = host->GetChunk(arg[0] != 0, &data);
        // Copied at once: the effect's own buffer is valid only until its next call.
        if (size > 0 && data != nullptr) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            outgoingChunk.assign(bytes, bytes + size);
        } else {
            outgoingChunk.clear();
        }
        // At most one payload's worth of bytes goes back here; the adapter reads the rest through
        // ReadChunkBytes from outgoingChunk.
        std::memcpy(Payload(), outgoingChunk.data(),
                    std::min<std::size_t>(outgoingChunk.size(), kPayloadBytes));
        record.result = data != nullptr ? size : 0;
        break;
    }
    case Request::ReadChunkBytes: {
        const auto offset = static_cast<std::size_t>(std::max(arg[0], 0));
        const auto bytes = static_cast<std::size_t>(std::clamp<std::int32_t>(arg[1], 0, kPayloadBytes));
        // A range outside the chunk leaves the result at 0.
        if (offset <= outgoingChunk.size() && bytes <= outgoingChunk.size() - offset) {
            std::memcpy(Payload(), outgoingChunk.data() + offset, bytes);
            record.result = static_cast<std::int32_t>(bytes);
        }
        publish = false;
        break;
    }
    case Request::EffectName: {
        char name[VstHost::kNameSize] = {};
        host->GetEffectName(name);
        CopyText(record.text, sizeof record.text, name);
        publish = false;
        break;
    }
    case Request::EditorOpen:
        OpenEditor();
        publish = false;
        break;
    case Request::EditorClose:
        host->CloseEditor();
        publish = false;
        break;
    default:
        publish = false;
        break;
    }
    if (publish) {
        PublishParameters();
    }
    if (stateChanged) {
        record.replyFlags |= kReplyStateChanged;
    }
    return true;
}

void BridgeServer::Load()
{
    char path[kPathBytes] = {};
    // Copies kPathBytes - 1 bytes; the array's last byte stays zero, so the path is always
    // terminated.
    std::memcpy(path, Payload(), sizeof path - 1);
    VstHostOwner* owner = this;
    // Assigning the new host destroys any previous one, so a second Load replaces the loaded
    // effect.
    host = std::make_unique<ServedHost>(owner, record.fixedBlocks != 0, *this);
    host->LoadPlugin(path);
    if (!host->HasEffect()) {
        return;
    }
    record.numInputs = host->NumInputs();
    record.numOutputs = host->NumOutputs();
    record.numPrograms = host->GetProgramCount();
    record.numParams = host->GetParameterCount();
    record.flags = host->EffectFlags();
    record.uniqueID = host->UniqueId();
    record.canReplacing = host->CanReplacing() ? 1 : 0;
    record.programChunks = host->ProgramChunks() ? 1 : 0;
    // A result of 1 marks the effect's fields above as valid.
    record.result = 1;
}

void BridgeServer::OpenEditor()
{
    if (!host->HasEditor()) {
        return;
    }
    // Both 32-bit values are sign-extended back into window handles.
    auto* anchor = static_cast<HWND>(HandleFromBits(static_cast<std::uint32_t>(record.arg[0])));
    auto* owner = static_cast<HWND>(HandleFromBits(static_cast<std::uint32_t>(record.arg[1])));
    host->CloseEditor();  // one editor at a time
    windows.SetAnchor(anchor);
    host->OpenEditor(owner);
    OwnedEditorFrame* frame = OwnedEditorFrame::Of(static_cast<HWND>(host->EditorFrameWindow()));
    if (frame == nullptr) {
        return;
    }
    // The effect's own size for its editor; one that gives none fills the anchor.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // An effect that reports no size gets the anchor's client area: a 640×480 anchor gives a
    // 640×480 editor.
    if (!host->EditorSize(width, height)) {
        RECT area = {};
        GetClientRect(anchor, &area);
        width = area.right;
        height = area.bottom;
    }
    frame->Show(windows.EditorWindow(), width, height);
    record.editorWidth = width;
    record.editorHeight = height;
    record.result = 1;
}

void BridgeServer::PublishParameters()
{
    // No more than kCachedParameters values are copied, and none without a host.
    const std::int32_t count = host ? std::min(host->GetParameterCount(), kCachedParameters) : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        record.parameters[i] = host->GetParameter(i);
    }
    record.cachedProgram = host ? host->GetProgram() : 0;
    record.cachedCount = count;
    // The flag is set even when the count is 0, so the adapter always takes this copy.
    record.replyFlags |= kReplyParameters;
}

}  // namespace plex::bridge
