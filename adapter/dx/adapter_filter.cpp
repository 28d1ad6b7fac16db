#include "adapter_filter.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "adapter_page.h"
#include "class_id.h"
#include "host_choice.h"
#include "media_type.h"
#include "registration.h"
#include "setup_record.h"
#include "wave_format.h"

namespace plex {

namespace {

constexpr std::int32_t kFixedBlockSize = 64;
constexpr std::int32_t kFreeBlockSize = 4096;

}  // namespace

AdapterFilter::AdapterFilter(const char* name, IUnknown* outer, const ClassId* filterClsid,
                             const ClassId* pageClsid, HRESULT* result, const char* dllPath,
                             const PluginConfig& config)
    : InPlaceFilter(outer, AsClsid(*filterClsid)), PersistStream(GetOwner(), result), config(config),
      editorWindows(config.editorWidth, config.editorHeight), filterClsid(filterClsid), pageClsid(pageClsid)
{
    if (!Module().registering) {
        VstHostOwner* owner = this;
        host = bridge::MakeHost(owner, config);
        host->LoadPlugin(dllPath);
    }
    transform.SetEventSource(&eventQueue);
    SetDirty(true);
}

AdapterFilter::~AdapterFilter()
{
    // The host stops its idle timer (waiting for a tick running on another thread) before it
    // unloads the effect, so no idle call reaches an effect being closed.
    host.reset();
    captureSink.Reset();
}

HRESULT STDMETHODCALLTYPE AdapterFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == __uuidof(IFilterLink)) {
        return dshow::GetInterface(static_cast<IFilterLink*>(this), out);
    }
    if (iid == IID_ISpecifyPropertyPages) {
        return dshow::GetInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    }
    if (iid == IID_IPersistStream) {
        return dshow::GetInterface(static_cast<IPersistStream*>(this), out);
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
    return InPlaceFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE AdapterFilter::GetClassID(CLSID* classId)
{
    if (!classId) {
        return E_POINTER;
    }
    *classId = AsClsid(*filterClsid);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterFilter::GetPages(CAUUID* pages)
{
    if (!pages) {
        return E_POINTER;
    }
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = AsClsid(*pageClsid);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterFilter::LinkPage(AdapterPage* page, AdapterFilter** filter)
{
    // A page unlinks itself through Pages(); a null page here forgets the page linked last.
    if (page) {
        pageLinks.Link(page);
    } else {
        pageLinks.Unlink(pageLinks.Last(), host.get());
    }
    if (filter) {
        *filter = this;
    }
    return S_OK;
}

void AdapterFilter::InvalidateProgramStrip(bool erase)
{
    pageLinks.InvalidateStrips(erase);
}

HRESULT STDMETHODCALLTYPE AdapterFilter::SetCaptureSink(IParamCaptureSink* sink)
{
    captureSink = dshow::ComPtr<IParamCaptureSink>(sink);
    return S_OK;
}

ParamCaptureSink* AdapterFilter::CaptureSink()
{
    return captureSink ? this : nullptr;
}

void AdapterFilter::BeginCapture(const std::int32_t* indices, std::int32_t count)
{
    if (captureSink) {
        captureSink->BeginCapture(indices, count);
    }
}

void AdapterFilter::ParamsChanged(const std::int32_t* indices, std::int32_t count, const float* values)
{
    if (captureSink) {
        captureSink->ParamsChanged(indices, count, values);
    }
}

void AdapterFilter::EndCapture(const std::int32_t* indices, std::int32_t count)
{
    if (captureSink) {
        captureSink->EndCapture(indices, count);
    }
}

const dshow::FilterSetup* AdapterFilter::GetSetupData()
{
    // The shared record's pins and merit with this filter's own class and name, so that Register
    // and Unregister on any filter mean this filter's entry.
    setupRecord = SetupRecord();
    setupRecord.clsId = &AsClsid(*filterClsid);
    char name[64];
    FriendlyName(config.displayName, config.vstPrefix != 0, name);
    MultiByteToWideChar(CP_ACP, 0, name, -1, setupName, std::size(setupName));
    setupRecord.name = setupName;
    return &setupRecord;
}

HRESULT AdapterFilter::CheckInputType(const AM_MEDIA_TYPE& type)
{
    const WAVEFORMATEX* format = WaveFormat(type);
    if (type.majortype != MEDIATYPE_Audio || !format) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const WORD layout = SampleLayoutTag(type);
    const bool pcm16 = layout == WAVE_FORMAT_PCM && format->wBitsPerSample == 16;
    // A plain float type is read as 32-bit whatever it says; an extensible one has said 32.
    const bool floating = layout == WAVE_FORMAT_IEEE_FLOAT;
    if (!pcm16 && !floating) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (format->nChannels < 1 || format->nChannels > 2) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (config.stereoOnly && format->nChannels != 2) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

void AdapterFilter::TakeFormat(const AM_MEDIA_TYPE& type)
{
    if (type.pbFormat) {
        streamFormat = {};
        std::memcpy(&streamFormat, type.pbFormat, std::min<std::size_t>(type.cbFormat, 18));
        // An extensible format streams as the plain format its subformat stands for.
        streamFormat.wFormatTag = SampleLayoutTag(type);
    }
    if (host) {
        host->SetFormat(1, static_cast<std::int32_t>(streamFormat.nSamplesPerSec),
                        config.fixedBlocks ? kFixedBlockSize : kFreeBlockSize);
    }
}

HRESULT AdapterFilter::SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type)
{
    TakeFormat(type);
    InPlaceFilter::SetMediaType(direction, type);

    if (Input().IsConnected() && Output().IsConnected()) {
        FILTER_INFO info = {};
        if (SUCCEEDED(QueryFilterInfo(&info)) && info.pGraph) {
            dshow::ComPtr<IFilterGraph> graph = dshow::ComPtr<IFilterGraph>::Attach(info.pGraph);
            if (direction == PINDIR_OUTPUT && !dshow::MediaTypesEqual(type, Input().CurrentType().Get())) {
                graph->Reconnect(&Input());
            }
        }
    }
    return S_OK;
}

HRESULT AdapterFilter::ChangeStreamType(const AM_MEDIA_TYPE& type)
{
    dshow::Locked lock(filterLock);
    try {
        TakeFormat(type);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT AdapterFilter::StartStreaming()
{
    dshow::Locked lock(filterLock);
    if (host) {
        host->Resume();
    }
    transform.SetStreamTime(0);
    eventQueue.Rewind();
    return S_OK;
}

HRESULT AdapterFilter::StopStreaming()
{
    dshow::Locked lock(filterLock);
    if (host) {
        host->Suspend();
    }
    return S_OK;
}

HRESULT AdapterFilter::Transform(IMediaSample* sample)
{
    dshow::Locked lock(filterLock);
    const long length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) {
        return S_OK;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // Without time stamps the transform takes start and stop as 0, whatever GetTime left in them.
    const bool hasTimes = SUCCEEDED(sample->GetTime(&start, &stop));
    const StreamFormat format = {streamFormat.wFormatTag, streamFormat.nChannels,
                                 static_cast<std::uint32_t>(streamFormat.nSamplesPerSec)};
    try {
        transform.Run(host.get(), format, data, static_cast<std::int32_t>(length), hasTimes, start, stop);
    } catch (const std::bad_alloc&) {
        // The effect could not be given a larger block: the sample passes as it came.
    }
    return S_OK;
}

}  // namespace plex
