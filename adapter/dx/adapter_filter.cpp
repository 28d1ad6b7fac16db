/*
 * Implements the DirectShow filter face of the effect: almost every filter callback hands its work
 * to the EffectCore member, and the filter itself keeps only its class pointer and a setup record.
 * Interface queries try IPersistStream first, then the core's interfaces, then the base filter.
 * Media types pass from CheckInputType, where the core judges the wave format, to SetMediaType or
 * ChangeStreamType, and both store the format through TakeFormat. Transform then passes each
 * sample's buffer and time stamps to the core, which processes it under its lock.
 */
#include "adapter_filter.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "class_id.h"
#include "media_type.h"
#include "registration.h"
#include "setup_record.h"
#include "wave_format.h"

namespace plex {

// The class pointer is stored, not copied, so the entry it points into must outlive the filter.
// GetClassID and GetSetupData read through it. The core gets this object as its PersistStream and
// the outer owner as its COM identity.
AdapterFilter::AdapterFilter(const char* name, IUnknown* outer, const ClassId* filterClsid,
                             const ClassId* /*pageClsid: the entry's, which the core answers*/,
                             HRESULT* result, const char* dllPath, const PluginConfig& config)
    : InPlaceFilter(outer, AsClsid(*filterClsid)), PersistStream(GetOwner(), result),
      filterClsid(filterClsid), core(GetOwner(), *this, config, dllPath)
{
}

AdapterFilter::~AdapterFilter() = default;

HRESULT STDMETHODCALLTYPE AdapterFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    // A null out fails before any lookup. When the core has no such interface, the base filter
    // answers, so its interfaces come last.
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IPersistStream) {
        return dshow::GetInterface(static_cast<IPersistStream*>(this), out);
    }
    if (SUCCEEDED(core.QueryCoreInterface(iid, out))) {
        return S_OK;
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

const dshow::FilterSetup* AdapterFilter::GetSetupData()
{
    // The shared record's pins and merit with this filter's own class and name, so that Register
    // and Unregister on any filter mean this filter's entry.
    setupRecord = SetupRecord();
    setupRecord.clsId = &AsClsid(*filterClsid);
    char name[64];
    FriendlyName(Config().displayName, Config().vstPrefix != 0, name);
    // The -1 length converts the terminator too. The narrow name and setupName both hold 64
    // characters, so a name that fits the first fits the second.
    MultiByteToWideChar(CP_ACP, 0, name, -1, setupName, std::size(setupName));
    setupRecord.name = setupName;
    return &setupRecord;
}

HRESULT AdapterFilter::CheckInputType(const AM_MEDIA_TYPE& type)
{
    // Non-audio major types are refused before the format is read. For audio, the core judges the
    // WAVEFORMATEX together with the layout tag that SampleLayoutTag reports.
    if (type.majortype != MEDIATYPE_Audio || !core.AcceptsFormat(WaveFormat(type), SampleLayoutTag(type))) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

void AdapterFilter::TakeFormat(const AM_MEDIA_TYPE& type)
{
    core.TakeFormat(type.pbFormat, type.cbFormat, SampleLayoutTag(type));
}

HRESULT AdapterFilter::SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type)
{
    // The format is stored before the base class records the type, for either pin direction.
    TakeFormat(type);
    InPlaceFilter::SetMediaType(direction, type);

    // When both pins are connected and the output is given a type that differs from the input's
    // current one, the input pin is reconnected through the graph so that upstream renegotiates to
    // match.
    if (Input().IsConnected() && Output().IsConnected()) {
        FILTER_INFO info = {};
        if (SUCCEEDED(QueryFilterInfo(&info)) && info.pGraph) {
            // Attach takes over the reference that QueryFilterInfo added to pGraph, so it is
            // released when graph leaves scope.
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
    // The core's lock keeps a mid-stream format change from interleaving with a Transform, which
    // takes the same lock.
    dshow::Locked lock(core.Lock());
    try {
        TakeFormat(type);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT AdapterFilter::StartStreaming()
{
    core.StartStreaming();
    return S_OK;
}

HRESULT AdapterFilter::StopStreaming()
{
    core.StopStreaming();
    return S_OK;
}

HRESULT AdapterFilter::Transform(IMediaSample* sample)
{
    const long length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    // A sample whose buffer cannot be had passes on untouched, and the stream is not failed.
    if (FAILED(sample->GetPointer(&data)) || !data) {
        return S_OK;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // Without time stamps the transform takes start and stop as 0, whatever GetTime left in them.
    const bool hasTimes = SUCCEEDED(sample->GetTime(&start, &stop));
    // The buffer length is narrowed to 32 bits for the core.
    core.Transform(data, static_cast<std::int32_t>(length), hasTimes, start, stop);
    return S_OK;
}

}  // namespace plex
