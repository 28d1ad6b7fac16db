// SystemGraph: a graph of the system's own filters around the adapter, built as a media player
// builds one for a WAV file: File Source (Async.) -> WAVE Parser -> adapter -> Sample Grabber ->
// Null Renderer, in the system's filter graph manager (CLSID_FilterGraph). The adapter may be left
// out, for the same graph without it, and the file source and parser replaced by a source filter
// of the test's.
//
// The grabber's callback keeps each sample's bytes and start time, on the streaming thread, and
// can be slowed down so that a test can act while the graph is still running. The graph runs
// without a reference clock unless asked to keep one, so the renderer takes the samples as fast as
// they come.
#pragma once

#include <windows.h>

#include <control.h>
#include <strmif.h>

#include <atomic>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "critical_section.h"
#include "event_handle.h"

namespace graphtest {

struct GrabbedSample {
    double time;  // start time in seconds, as the grabber reports it
    long length;  // bytes
};

// What the grabber saw: the bytes of every sample in order, and each sample.
class GrabbedStream {
public:
    void Add(double time, const BYTE* data, long length);
    void Clear();
    std::vector<BYTE> Data();
    std::vector<GrabbedSample> Samples();
    // Waits until count samples have arrived; false on time-out.
    bool WaitForSamples(std::size_t count, DWORD milliseconds);

private:
    plex::dshow::CriticalSection lock;
    std::vector<BYTE> data;
    std::vector<GrabbedSample> samples;
    plex::dshow::testing::EventHandle arrived;
};

class SystemGraph {
public:
    SystemGraph();
    ~SystemGraph();
    SystemGraph(const SystemGraph&) = delete;
    SystemGraph& operator=(const SystemGraph&) = delete;

    // Builds and connects the graph for the WAV file at path, with adapter between parser and
    // grabber unless it is null. keepClock: leave the graph's reference clock in place. On
    // failure the result is the failing step's code.
    HRESULT Build(const std::string& path, IBaseFilter* adapter, bool keepClock = false);
    // The same with source, any push source filter, in place of the file source and the parser.
    HRESULT BuildFromSource(IBaseFilter* source, IBaseFilter* adapter);

    // Runs the graph until it reports EC_COMPLETE, then stops it. The result is the completion's.
    HRESULT RunToEnd();
    // Waits for the end of a graph already running, then stops it: S_OK after EC_COMPLETE, E_FAIL
    // after another ending event (LastEvent tells which), or the wait's failure.
    HRESULT FinishRun();
    long LastEvent() const { return lastEvent; }
    // Waits for the graph to report code (the events before it are dropped); false on time-out.
    bool WaitForEvent(long code, DWORD milliseconds);

    // Each sample the grabber sees is held this long first (0: not at all).
    void SetSampleDelay(DWORD milliseconds) { sampleDelay = milliseconds; }

    GrabbedStream& Grabbed() { return grabbed; }
    IMediaControl* Control() const { return control.Get(); }
    IMediaSeeking* Seeking() const { return seeking.Get(); }
    IMediaPosition* Position() const { return position.Get(); }
    IGraphBuilder* Builder() const { return builder.Get(); }
    // The parser's output pin, which the adapter's input connects to.
    IPin* ParserOutput() const { return parserOutput.Get(); }

private:
    class Callback;

    HRESULT CreateGraph();
    // Adds the grabber, the renderer and the adapter and connects upstream's output onward.
    HRESULT Assemble(IBaseFilter* upstream, IBaseFilter* adapter, bool keepClock);

    plex::dshow::ComPtr<IGraphBuilder> builder;
    plex::dshow::ComPtr<IMediaControl> control;
    plex::dshow::ComPtr<IMediaEvent> events;
    plex::dshow::ComPtr<IMediaSeeking> seeking;
    plex::dshow::ComPtr<IMediaPosition> position;
    plex::dshow::ComPtr<IPin> parserOutput;
    GrabbedStream grabbed;
    std::atomic<DWORD> sampleDelay{0};
    Callback* callback = nullptr;
    long lastEvent = 0;
};

}  // namespace graphtest
