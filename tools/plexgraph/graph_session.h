// GraphSession: a real DirectShow graph from the system's filter graph manager (CLSID_FilterGraph)
// holding PcmSource -> the adapter -> CollectingSink, through which a whole buffer of interleaved
// audio is streamed, as often as asked.
#pragma once

#include <windows.h>

#include <control.h>
#include <mmreg.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

#include "collecting_sink.h"
#include "com_ptr.h"
#include "pcm_source.h"

namespace plex::graph {

struct StreamOptions {
    int framesPerSample = 1024;
    bool timeStamps = true;
};

class GraphSession {
public:
    GraphSession() = default;
    GraphSession(const GraphSession&) = delete;
    GraphSession& operator=(const GraphSession&) = delete;
    ~GraphSession();

    // Builds the graph around adapter for audio of format and connects it. On failure the result
    // names the step: the graph manager's, AddFilter's or ConnectDirect's code.
    HRESULT Build(IBaseFilter* adapter, const WAVEFORMATEX& format, std::vector<BYTE> data,
                  const StreamOptions& options);

    // Runs the graph until the sink has received the whole stream, then stops it. The collected
    // bytes of this run are in output.
    HRESULT RunOnce(std::vector<BYTE>& output);

    HRESULT Pause();
    HRESULT Stop();

    IGraphBuilder* Builder() const { return builder.Get(); }
    IMediaControl* Control() const { return control.Get(); }
    dshow::testing::CollectingSink* Sink() const { return sink.Get(); }
    dshow::testing::PcmSource* Source() const { return source.Get(); }

private:
    dshow::ComPtr<IGraphBuilder> builder;
    dshow::ComPtr<IMediaControl> control;
    dshow::ComPtr<IMediaEvent> events;
    dshow::ComPtr<dshow::testing::PcmSource> source;
    dshow::ComPtr<dshow::testing::CollectingSink> sink;
};

}  // namespace plex::graph
