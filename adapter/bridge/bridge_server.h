// BridgeServer: the helper's side of a bridge. It owns the VstHost that runs the effect, exactly as
// the adapter runs one in its own process, and serves each request the adapter writes into the
// shared record: loading, format, processing in place in the payload area, programs, names,
// parameters and chunks. After every request it copies the parameter values into the record, and
// it passes the host's messages and the effect's edits (as a changed state) back with the reply.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bridge_protocol.h"
#include "vst_host.h"
#include "vst_host_owner.h"

namespace plex::bridge {

class BridgeServer : private VstHostOwner {
public:
    // record: the shared record, already checked; its payload area follows at kPayloadOffset.
    explicit BridgeServer(BridgeRecord& record);
    ~BridgeServer();
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // Serves the request in the record and writes the reply; false for Quit (the effect is then
    // unloaded).
    bool Serve();

private:
    // VstHostOwner
    ParamCaptureSink* CaptureSink() override { return nullptr; }
    void MarkStateChanged() override { stateChanged = true; }
    void InvalidateProgramStrip(bool /*erase*/) override {}

    static void RelayMessage(const char* text, const char* title, platform::MessageStyle style);
    void Load();
    void PublishParameters();
    std::uint8_t* Payload() { return reinterpret_cast<std::uint8_t*>(&record) + kPayloadOffset; }

    BridgeRecord& record;
    std::unique_ptr<VstHost> host;
    bool stateChanged = false;
    std::vector<std::uint8_t> incomingChunk;
    std::vector<std::uint8_t> outgoingChunk;
};

}  // namespace plex::bridge
