#include "bridge_server.h"

#include <algorithm>
#include <cstring>

namespace plex::bridge {

namespace {

// The record the message relay writes into: the one of the server serving a request right now.
BridgeRecord* relayRecord = nullptr;

void CopyText(char* to, std::size_t size, const char* from)
{
    const char* text = from != nullptr ? from : "";
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(to, text, length);
    to[length] = '\0';
}

}  // namespace

BridgeServer::BridgeServer(BridgeRecord& record) : record(record)
{
    relayRecord = &record;
    platform::SetMessageRelay(RelayMessage);
}

BridgeServer::~BridgeServer()
{
    host.reset();
    platform::SetMessageRelay(nullptr);
    relayRecord = nullptr;
}

void BridgeServer::RelayMessage(const char* text, const char* title, platform::MessageStyle style)
{
    if (relayRecord == nullptr || (relayRecord->replyFlags & kReplyMessage) != 0) {
        return;  // the first message of a request is the one the user is told of
    }
    CopyText(relayRecord->messageText, sizeof relayRecord->messageText, text);
    CopyText(relayRecord->messageTitle, sizeof relayRecord->messageTitle, title);
    relayRecord->messageStyle = static_cast<std::int32_t>(style);
    relayRecord->replyFlags |= kReplyMessage;
}

bool BridgeServer::Serve()
{
    const auto request = static_cast<Request>(record.request);
    const std::int32_t* arg = record.arg;
    record.result = 0;
    record.replyFlags = 0;
    record.replyValue = 0.0F;
    stateChanged = false;
    if (request == Request::Quit) {
        host.reset();
        return false;
    }
    if (request == Request::Load) {
        Load();
        PublishParameters();
        return true;
    }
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
        float* channels[2] = {left, left + kAudioCapacity};
        static VstEventBlock noEvents = {};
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
        record.text[kTextBytes - 1] = '\0';
        host->SetProgramName(arg[0], record.text);
        break;
    case Request::ProgramNames: {
        if (arg[0] == kNamesAskAll) {
            host->RefreshProgramNames();
        } else if (arg[0] >= 0) {
            host->RefreshProgramName(arg[0]);
        }
        const std::int32_t count =
            std::min<std::int32_t>(host->GetProgramCount(), kPayloadBytes / kProgramNameBytes);
        for (std::int32_t i = 0; i < count; ++i) {
            char* name = reinterpret_cast<char*>(Payload()) + static_cast<std::size_t>(i) * kProgramNameBytes;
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
        if (offset == 0) {
            incomingChunk.assign(total, 0);
        }
        if (offset <= incomingChunk.size() && bytes <= incomingChunk.size() - offset) {
            std::memcpy(incomingChunk.data() + offset, Payload(), bytes);
        }
        publish = false;
        break;
    }
    case Request::SetChunk: {
        const auto size =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(arg[1], 0)), incomingChunk.size());
        static std::uint8_t empty = 0;
        void* data = arg[2] == 0 ? nullptr : (incomingChunk.empty() ? &empty : incomingChunk.data());
        host->SetChunk(arg[0] != 0, static_cast<std::int32_t>(size), data);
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
        std::memcpy(Payload(), outgoingChunk.data(),
                    std::min<std::size_t>(outgoingChunk.size(), kPayloadBytes));
        record.result = data != nullptr ? size : 0;
        break;
    }
    case Request::ReadChunkBytes: {
        const auto offset = static_cast<std::size_t>(std::max(arg[0], 0));
        const auto bytes = static_cast<std::size_t>(std::clamp<std::int32_t>(arg[1], 0, kPayloadBytes));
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
    std::memcpy(path, Payload(), sizeof path - 1);
    VstHostOwner* owner = this;
    host = std::make_unique<VstHost>(owner, record.fixedBlocks != 0);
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
    record.result = 1;
}

void BridgeServer::PublishParameters()
{
    const std::int32_t count = host ? std::min(host->GetParameterCount(), kCachedParameters) : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        record.parameters[i] = host->GetParameter(i);
    }
    record.cachedProgram = host ? host->GetProgram() : 0;
    record.cachedCount = count;
    record.replyFlags |= kReplyParameters;
}

}  // namespace plex::bridge
