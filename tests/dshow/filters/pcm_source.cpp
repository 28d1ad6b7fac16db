/*
 * Implements a source that plays a fixed buffer of interleaved audio on its own thread. A Pause
 * from stopped starts Stream when the pin is connected. Stream sends a new segment, then the
 * buffer in samples of at most framesPerSample frames. It can then send a follow-up buffer in
 * another format, announced on its first sample, and finally end of stream. Stop sets stopping and
 * joins the thread, and the loop checks stopping before each sample; a failed buffer request or
 * delivery also ends it. Every sample object sent is recorded for tests.
 */
#include "pcm_source.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "audio_format.h"
#include "com_apartment.h"

namespace plex::dshow::testing {

namespace {

const CLSID kPcmSourceClass = {0x5b1f0e61, 0x3c1a, 0x4f0e, {0x9a, 0x52, 0x1d, 0x6e, 0x41, 0x7a, 0x20, 0x01}};

REFERENCE_TIME FrameTime(long long frame, DWORD sampleRate)
{
    // Converts frames to 100 ns units. For example, frame 48000 at 48000 Hz is 10000000, and frame
    // 1 at 44100 Hz truncates 226.7 to 226.
    return static_cast<REFERENCE_TIME>(frame * 10000000LL / sampleRate);
}

}  // namespace

PcmSourcePin::PcmSourcePin(PcmSource& source) : OutputPin(source, L"Output"), source(source) {}

HRESULT PcmSourcePin::CheckMediaType(const AM_MEDIA_TYPE& candidate)
{
    // Only the exact type built from the constructor's format is accepted, and it is the one type
    // offered.
    return MediaTypesEqual(candidate, source.Type().Get()) ? S_OK : S_FALSE;
}

HRESULT PcmSourcePin::GetMediaType(int position, MediaType& result)
{
    if (position < 0) {
        return E_INVALIDARG;
    }
    // One type is enumerated, at position 0.
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return result.Set(source.Type().Get());
}

HRESULT PcmSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request)
{
    // Asks for at least four buffers of at least SampleBytes() each. The allocator may grant less,
    // which is checked below.
    request.cBuffers = std::max(request.cBuffers, 4L);
    request.cbBuffer = std::max(request.cbBuffer, source.SampleBytes());
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(&request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // Connection fails when the granted buffers are smaller than SampleBytes().
    return actual.cbBuffer < source.SampleBytes() ? E_FAIL : S_OK;
}

HRESULT PcmSource::Create(const WAVEFORMATEX& format, std::vector<BYTE> data, Options options,
                          ComPtr<PcmSource>& result)
{
    // A zero block align or rate would divide by zero in Stream and FrameTime. Zero frames per
    // sample would make SendBuffer never advance.
    if (format.nBlockAlign == 0 || format.nSamplesPerSec == 0 || options.framesPerSample <= 0) {
        return E_INVALIDARG;
    }
    auto* source = new (std::nothrow) PcmSource(format, std::move(data), options);
    if (!source) {
        return E_OUTOFMEMORY;
    }
    // A failure of MakeAudioType shows only as an empty type, which is taken as out of memory.
    if (source->Type().IsEmpty()) {
        delete source;
        return E_OUTOFMEMORY;
    }
    result = ComPtr<PcmSource>(source);
    return S_OK;
}

PcmSource::PcmSource(const WAVEFORMATEX& format, std::vector<BYTE> data, Options options)
    : BaseFilter(nullptr, kPcmSourceClass), format(format), data(std::move(data)), options(options),
      pin(*this)
{
    MakeAudioType(format, type);
}

PcmSource::~PcmSource()
{
    // The streaming thread uses this object, so it is stopped before the members go.
    StopThread();
}

HRESULT STDMETHODCALLTYPE PcmSource::Pause()
{
    Locked lock(FilterLock());
    // Only the stopped-to-paused transition starts streaming. A Pause from running or paused keeps
    // the current thread.
    bool starting = IsStopped();
    HRESULT hr = BaseFilter::Pause();
    if (SUCCEEDED(hr) && starting && pin.IsConnected()) {
        // stopping is cleared before the thread starts; otherwise the thread would quit at once
        // after a previous Stop.
        stopping = false;
        delivered = 0;
        thread = std::thread([this] { Stream(); });
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE PcmSource::Stop()
{
    Locked lock(FilterLock());
    // stopping is set before the base Stop, so the loop sees it as soon as a blocked buffer
    // request returns.
    stopping = true;
    // Decommitting the allocator releases a thread waiting for a buffer.
    HRESULT hr = BaseFilter::Stop();
    // The thread is joined while FilterLock is held, so the streaming thread must not need that
    // lock to finish.
    StopThread();
    return hr;
}

void PcmSource::StopThread()
{
    stopping = true;
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        // The last reference went away on the streaming thread itself, after its last use of the
        // filter.
        thread.detach();
    } else {
        thread.join();
    }
}

std::set<const void*> PcmSource::SampleObjects()
{
    // The copy is taken under samplesLock, because the streaming thread inserts while tests read.
    Locked lock(samplesLock);
    return sampleObjects;
}

void PcmSource::SetFollowUp(const WAVEFORMATEX& nextFormat, std::vector<BYTE> nextData, bool sendIfRefused)
{
    // These fields must be set before Pause starts the thread, because Stream reads them without a
    // lock.
    hasFollowUp = true;
    sendFollowUpIfRefused = sendIfRefused;
    followUpFormat = nextFormat;
    followUpData = std::move(nextData);
    MakeAudioType(nextFormat, followUpType);
}

void PcmSource::Stream()
{
    ComApartment com;
    // The segment spans the first buffer only. For example, 96000 bytes of 16-bit stereo at 48000
    // Hz is 24000 frames, so the stop time is 5000000.
    const long long totalFrames = static_cast<long long>(data.size() / format.nBlockAlign);
    pin.DeliverNewSegment(0, FrameTime(totalFrames, format.nSamplesPerSec), 1.0);
    // Both results are reset each run, so they read S_FALSE when no follow-up was tried or the
    // first buffer did not finish.
    followUpAnswer = S_FALSE;
    followUpDelivery = S_FALSE;
    REFERENCE_TIME offset = 0;
    if (!SendBuffer(format, data, nullptr, offset)) {
        return;
    }
    // A zero block align is skipped here, because SendBuffer divides by it.
    if (hasFollowUp && followUpFormat.nBlockAlign != 0) {
        ComPtr<IPin> peer = pin.ConnectedPeer();
        // The peer is asked first. With sendIfRefused set, the buffer is sent even when the answer
        // is not S_OK.
        followUpAnswer = peer ? peer->QueryAccept(&followUpType.Get()) : VFW_E_NOT_CONNECTED;
        if ((followUpAnswer.load() == S_OK || sendFollowUpIfRefused) &&
            !SendBuffer(followUpFormat, followUpData, &followUpType.Get(), offset)) {
            return;
        }
    }
    // Reached only when every buffer was fully delivered; a stop or a failure ends the thread
    // without end of stream.
    pin.DeliverEndOfStream();
}

bool PcmSource::SendBuffer(const WAVEFORMATEX& bufferFormat, const std::vector<BYTE>& bytes,
                           const AM_MEDIA_TYPE* announce, REFERENCE_TIME& offset)
{
    // Trailing bytes short of a full frame are never sent.
    const long long totalFrames = static_cast<long long>(bytes.size() / bufferFormat.nBlockAlign);
    long long frame = 0;
    while (frame < totalFrames) {
        if (stopping.load()) {
            return false;
        }
        ComPtr<IMediaSample> sample;
        if (FAILED(pin.GetDeliveryBuffer(sample.Out(), nullptr, nullptr, 0))) {
            return false;
        }
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        // frames is the least of what remains, framesPerSample and what fits. For example, 1000
        // frames left, 256 per sample and a 4096-byte buffer of 4-byte frames (room 1024) give
        // 256.
        long long room = sample->GetSize() / bufferFormat.nBlockAlign;
        long long frames =
            std::min({totalFrames - frame, static_cast<long long>(options.framesPerSample), room});
        long length = static_cast<long>(frames * bufferFormat.nBlockAlign);
        std::memcpy(buffer, bytes.data() + frame * bufferFormat.nBlockAlign, static_cast<size_t>(length));
        sample->SetActualDataLength(length);
        if (options.timeStamps) {
            // Times continue from offset, so the follow-up buffer's stamps start where the first
            // buffer's ended.
            REFERENCE_TIME start = offset + FrameTime(frame, bufferFormat.nSamplesPerSec);
            REFERENCE_TIME stop = offset + FrameTime(frame + frames, bufferFormat.nSamplesPerSec);
            sample->SetTime(&start, &stop);
        } else {
            sample->SetTime(nullptr, nullptr);
        }
        sample->SetSyncPoint(TRUE);
        // Only the run's very first sample is marked a discontinuity, because the follow-up starts
        // with a nonzero offset.
        sample->SetDiscontinuity(frame == 0 && offset == 0);
        const bool announcing = announce && frame == 0;
        // The new type rides on the follow-up's first sample only.
        if (announcing) {
            sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(announce));
        }
        {
            // Recorded before Deliver, so a sample the peer refuses is still listed.
            Locked lock(samplesLock);
            sampleObjects.insert(sample.Get());
        }
        HRESULT hr = pin.Deliver(sample.Get());
        if (announcing) {
            // The peer's answer to the announcing sample is kept for tests.
            followUpDelivery = hr;
        }
        // S_FALSE stops streaming just as an error does.
        if (hr != S_OK) {
            return false;
        }
        ++delivered;
        frame += frames;
    }
    // offset advances by the buffer's whole duration, computed from its total frames.
    offset += FrameTime(totalFrames, bufferFormat.nSamplesPerSec);
    return true;
}

}  // namespace plex::dshow::testing
