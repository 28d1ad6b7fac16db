// BridgeServer: the helper's side of a bridge. It owns the VstHost that runs the effect, exactly as
// the adapter runs one in its own process, and serves each request the adapter writes into the
// shared record: loading, format, processing in place in the payload area, programs, names,
// parameters, chunks and the editor. After every request it copies the parameter values into the
// record, and it passes the host's messages back with the reply. The effect's automation reports,
// with the capture notifications its VstHost makes of them, go into the record's edit queue
// whenever they come (in a request, or from the editor, which runs on a thread of its own).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge_protocol.h"
#include "owned_editor_window.h"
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
    // Whether request belongs to the thread that runs the editor and the idle timer (loading,
    // unloading and the editor) rather than to the thread serving the others.
    static bool ServedOnWindowThread(Request request);

    // Appends a report to the edit queue (dropped while the queue is full).
    void QueueEdit(EditKind kind, std::int32_t index, float value);
    // Advances the heartbeat (each tick of the idle timer, however it is run).
    void Beat();

    // When message is a tick of the host's idle timer: runs the host's idle time (the editor's) at
    // once and answers true. Run so rather than by the system's dispatch, which would silently
    // swallow an exception in a timer's procedure: a crash in the editor's idle time ends the
    // helper like any other.
    bool RunIdleTick(const MSG& message);

private:
    // Capture notifications into the edit queue, for the adapter's host.
    class RelaySink : public ParamCaptureSink {
    public:
        explicit RelaySink(BridgeServer& server) : server(server) {}
        void BeginCapture(const std::int32_t* indices, std::int32_t count) override;
        void ParamsChanged(const std::int32_t* indices, std::int32_t count, const float* values) override;
        void EndCapture(const std::int32_t* indices, std::int32_t count) override;

    private:
        BridgeServer& server;
    };

    // VstHostOwner
    ParamCaptureSink* CaptureSink() override;
    void MarkStateChanged() override;
    void InvalidateProgramStrip(bool /*erase*/) override {}
    EditorWindowMaker* WindowMaker() override { return &windows; }

    bool ServeRequest();
    static void RelayMessage(const char* text, const char* title, platform::MessageStyle style);
    void Load();
    void PublishParameters();
    void OpenEditor();
    std::uint8_t* Payload() { return reinterpret_cast<std::uint8_t*>(&record) + kPayloadOffset; }

    BridgeRecord& record;
    std::unique_ptr<VstHost> host;
    bool stateChanged = false;
    // The thread serving a request right now (0 between requests): what the effect reports on it
    // goes with the reply, what it reports on another thread goes to the record at once.
    std::atomic<DWORD> servingThread{0};
    // The edit queue has two writers: the thread serving requests and the editor's.
    std::mutex editsLock;
    RelaySink relay{*this};
    OwnedEditorWindows windows;
    std::vector<std::uint8_t> incomingChunk;
    std::vector<std::uint8_t> outgoingChunk;
};

}  // namespace plex::bridge
