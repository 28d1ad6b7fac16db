/*
 * Implements the state shared by the adapter's faces: the effect host, the audio transform, its
 * event queue, the stream format, the page links and the capture sink. The owning filter calls
 * AcceptsFormat, then TakeFormat, then StartStreaming, Transform for each buffer, and
 * StopStreaming. The last three run under lock. The capture callbacks and the page-link calls
 * forward to the sink and to pageLinks.
 */
#include "effect_core.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "adapter_page.h"
#include "class_id.h"
#include "host_choice.h"
#include "module_state.h"

namespace plex {

namespace {

constexpr std::int32_t kFixedBlockSize = 64;
constexpr std::int32_t kFreeBlockSize = 4096;

}  // namespace

EffectCore::EffectCore(IUnknown* owner, dshow::PersistStream& state, const PluginConfig& config,
                       const char* dllPath)
    : owner(owner), persist(state), config(config), editorWindows(config.editorWidth, config.editorHeight)
{
    // A core created while the module is registering gets no host. Every later use of host checks
    // for null.
    if (!Module().registering) {
        VstHostOwner* hostOwner = this;
        host = bridge::MakeHost(hostOwner, config);
        host->LoadPlugin(dllPath);
    }
    // The transform draws its parameter events from this core's own queue.
    transform.SetEventSource(&eventQueue);
    // The owner's persisted state is marked dirty from the start.
    persist.SetDirty(true);
}

EffectCore::~EffectCore()
{
    // The host stops its idle timer (waiting for a tick running on another thread) before it
    // unloads the effect, so no idle call reaches an effect being closed.
    host.reset();
    captureSink.Reset();
}

HRESULT EffectCore::QueryCoreInterface(REFIID iid, void** out)
{
    // E_NOINTERFACE lets the owning filter go on to its base interfaces. Each interface is
    // returned through its own cast, so the pointer is adjusted to that base.
    if (!out) {
        return E_POINTER;
    }
    if (iid == __uuidof(IFilterLink)) {
        return dshow::GetInterface(static_cast<IFilterLink*>(this), out);
    }
    if (iid == IID_ISpecifyPropertyPages) {
        return dshow::GetInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    }
    if (iid == __uuidof(IMediaParams)) {
        return dshow::GetInterface(static_cast<IMediaParams*>(this), out);
    }
    if (iid == __uuidof(IMediaParamInfo)) {
        return dshow::GetInterface(static_cast<IMediaParamInfo*>(this), out);
    }
    if (iid == __uuidof(ISetCaptureSink)) {
        return dshow::GetInterface(static_cast<ISetCaptureSink*>(this), out);
    }
    if (iid == __uuidof(IHostHooks)) {
        return dshow::GetInterface(static_cast<IHostHooks*>(this), out);
    }
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE EffectCore::GetPages(CAUUID* pages)
{
    if (!pages) {
        return E_POINTER;
    }
    // The one page listed is the entry's page class. The array is allocated with CoTaskMemAlloc,
    // so the caller frees it.
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = AsClsid(config.pageClsid);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EffectCore::LinkPage(AdapterPage* page, EffectCore** core)
{
    // A page unlinks itself through Pages(); a null page here forgets the page linked last.
    if (page) {
        pageLinks.Link(page);
    } else {
        // The last-linked page is unlinked with the host passed along. A page can be forgotten
        // this way even when it is not the one calling.
        pageLinks.Unlink(pageLinks.Last(), host.get());
    }
    // The core pointer is written back so that the page can reach Host() through it.
    if (core) {
        *core = this;
    }
    return S_OK;
}

void EffectCore::InvalidateProgramStrip(bool erase)
{
    pageLinks.InvalidateStrips(erase);
}

HRESULT STDMETHODCALLTYPE EffectCore::SetCaptureSink(IParamCaptureSink* sink)
{
    captureSink = dshow::ComPtr<IParamCaptureSink>(sink);
    return S_OK;
}

ParamCaptureSink* EffectCore::CaptureSink()
{
    // This object stands in as the sink only while an IParamCaptureSink is set, so callers can
    // test for null once instead of on each call.
    return captureSink ? this : nullptr;
}

void EffectCore::BeginCapture(const std::int32_t* indices, std::int32_t count)
{
    if (captureSink) {
        captureSink->BeginCapture(indices, count);
    }
}

void EffectCore::ParamsChanged(const std::int32_t* indices, std::int32_t count, const float* values)
{
    if (captureSink) {
        captureSink->ParamsChanged(indices, count, values);
    }
}

void EffectCore::EndCapture(const std::int32_t* indices, std::int32_t count)
{
    if (captureSink) {
        captureSink->EndCapture(indices, count);
    }
}

bool EffectCore::AcceptsFormat(const WAVEFORMATEX* format, WORD layoutTag) const
{
    if (!format) {
        return false;
    }
    // Only 16-bit PCM or float passes: 24-bit PCM is refused. Of those, only 1 or 2 channels pass,
    // and with stereoOnly a mono 16-bit stream is refused too.
    const bool pcm16 = layoutTag == WAVE_FORMAT_PCM && format->wBitsPerSample == 16;
    // A plain float type is read as 32-bit whatever it says; an extensible one has said 32.
    const bool floating = layoutTag == WAVE_FORMAT_IEEE_FLOAT;
    if (!pcm16 && !floating) {
        return false;
    }
    if (format->nChannels < 1 || format->nChannels > 2) {
        return false;
    }
    return !config.stereoOnly || format->nChannels == 2;
}

void EffectCore::TakeFormat(const BYTE* format, std::size_t formatBytes, WORD layoutTag)
{
    if (format) {
        streamFormat = {};
        // At most 18 bytes, the size of WAVEFORMATEX, are copied, so the extra fields of an
        // extensible format are dropped. A shorter format leaves the remaining fields zero because
        // the struct was cleared first.
        std::memcpy(&streamFormat, format, std::min<std::size_t>(formatBytes, 18));
        // An extensible format streams as the plain format its subformat stands for.
        streamFormat.wFormatTag = layoutTag;
    }
    // A null format keeps the previous stream format, but the host is still told it. For example,
    // 44100 Hz with fixed blocks gives a rate of 44100 and a block of 64; otherwise the block is
    // 4096.
    if (host) {
        host->SetFormat(1, static_cast<std::int32_t>(streamFormat.nSamplesPerSec),
                        config.fixedBlocks ? kFixedBlockSize : kFreeBlockSize);
    }
}

void EffectCore::StartStreaming()
{
    dshow::Locked locked(lock);
    if (host) {
        host->Resume();
    }
    // Each start resets the stream time to 0 and rewinds the event queue, so a restarted stream
    // applies its parameter changes from the beginning again.
    transform.SetStreamTime(0);
    eventQueue.Rewind();
}

void EffectCore::StopStreaming()
{
    dshow::Locked locked(lock);
    if (host) {
        host->Suspend();
    }
}

void EffectCore::Transform(BYTE* data, std::int32_t length, bool hasTimes, REFERENCE_TIME start,
                           REFERENCE_TIME stop)
{
    dshow::Locked locked(lock);
    // The format is read under the same lock that ChangeStreamType takes, so a buffer never sees a
    // half-changed format.
    const StreamFormat format = {streamFormat.wFormatTag, streamFormat.nChannels,
                                 static_cast<std::uint32_t>(streamFormat.nSamplesPerSec)};
    try {
        transform.Run(host.get(), format, data, length, hasTimes, start, stop);
    } catch (const std::bad_alloc&) {
        // The effect could not be given a larger block: the buffer passes as it came.
    }
}

std::int32_t EffectCore::LatencyFrames() const
{
    // Latency is reported only when an effect is loaded and runs in fixed blocks; otherwise it is
    // 0 frames.
    return host && host->HasEffect() && host->FixedBlocks() ? VstHost::kFixedBlock : 0;
}

}  // namespace plex
