// PcmSource: a push source filter that streams an in-memory interleaved PCM buffer (16-bit or
// float, any channel count, as its WAVEFORMATEX says) from its pin "Output".
//
// Each time the filter leaves the stopped state a streaming thread starts at the beginning of the
// buffer: it sends NewSegment (0 to the buffer's duration), then samples of framesPerSample frames
// (the last one shorter), time-stamped from the frame position and the sample rate unless time
// stamps are turned off, the first one marked as a discontinuity, then EndOfStream. Stop ends the
// thread and waits for it.
//
// A follow-up buffer in another format may come after the first, as a change of format in
// mid-stream: the source asks the downstream pin (QueryAccept) and, when it agrees or the source
// is told to send anyway, sends the follow-up with the new type on its first sample
// (IMediaSample::SetMediaType), timed on from the end of the first buffer.
//
// Made with Create; the filter answers IBaseFilter and the rest of BaseFilter's interfaces.
#pragma once

#include <windows.h>

#include <mmreg.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "base_filter.h"
#include "live_objects.h"
#include "media_type.h"
#include "output_pin.h"

namespace plex::dshow::testing {

class PcmSource;

class PcmSourcePin : public OutputPin {
public:
    explicit PcmSourcePin(PcmSource& source);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int position, MediaType& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) override;

private:
    PcmSource& source;
};

class PcmSource : public BaseFilter {
public:
    struct Options {
        int framesPerSample = 1024;
        bool timeStamps = true;
    };

    // A new source with one reference, held by result. format is followed by its cbSize bytes of
    // extension (WAVE_FORMAT_EXTENSIBLE, say), which go into the source's media type.
    static HRESULT Create(const WAVEFORMATEX& format, std::vector<BYTE> data, Options options,
                          ComPtr<PcmSource>& result);

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    int GetPinCount() override { return 1; }
    BasePin* GetPin(int index) override { return index == 0 ? &pin : nullptr; }

    const MediaType& Type() const { return type; }
    const WAVEFORMATEX& Format() const { return format; }
    long SampleBytes() const { return static_cast<long>(options.framesPerSample) * format.nBlockAlign; }
    // Samples delivered since the filter last left the stopped state.
    int SamplesDelivered() const { return delivered.load(); }
    // The distinct sample objects delivered so far (compared by address only), for telling the
    // samples that left this filter from copies made downstream.
    std::set<const void*> SampleObjects();

    // Sets the follow-up buffer; call while stopped. nextFormat as for Create.
    void SetFollowUp(const WAVEFORMATEX& nextFormat, std::vector<BYTE> nextData, bool sendIfRefused);
    // The downstream pin's answer to the follow-up's type, and the result of delivering the sample
    // that carried it; S_FALSE until then.
    HRESULT FollowUpAnswer() const { return followUpAnswer.load(); }
    HRESULT FollowUpDelivery() const { return followUpDelivery.load(); }

private:
    PcmSource(const WAVEFORMATEX& format, std::vector<BYTE> data, Options options);
    ~PcmSource() override;
    void StopThread();
    void Stream();
    // Sends bytes in bufferFormat, the first sample carrying announce when it is given, timed from
    // offset, which moves on to the end of the buffer. False when the stream is to end early.
    bool SendBuffer(const WAVEFORMATEX& bufferFormat, const std::vector<BYTE>& bytes,
                    const AM_MEDIA_TYPE* announce, REFERENCE_TIME& offset);

    LiveObject live;
    WAVEFORMATEX format;
    std::vector<BYTE> data;
    Options options;
    MediaType type;
    PcmSourcePin pin;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> delivered{0};
    CriticalSection samplesLock;
    std::set<const void*> sampleObjects;
    bool hasFollowUp = false;
    bool sendFollowUpIfRefused = false;
    WAVEFORMATEX followUpFormat = {};
    std::vector<BYTE> followUpData;
    MediaType followUpType;
    std::atomic<HRESULT> followUpAnswer{S_FALSE};
    std::atomic<HRESULT> followUpDelivery{S_FALSE};
};

}  // namespace plex::dshow::testing
