// The COM object contracts of the filter classes, on GainFilter and its pins: interfaces, identity,
// aggregation, reference counts, the pin and enumerator methods, states and the receive checks.
#include <gtest/gtest.h>

#include <dshow.h>

#include <cwchar>

#include "audio_format.h"
#include "collecting_sink.h"
#include "gain_filter.h"
#include "graph_support.h"
#include "pcm_source.h"

namespace plex::dshow::testing {
namespace {

// Tests the COM contracts of GainFilter and its two pins against raw return codes: interface
// answers and identity, aggregation, reference counts, pin and enumerator methods, filter states,
// the clock and graph link, and the receive checks. The fixture creates one filter per test and
// keeps both the COM pointer and the implementation pointer, so tests can reach the pins and
// counters directly. TearDown releases the fixture's reference and then requires the live-object
// count to be zero, so every test must release each reference it takes or it fails there. Two
// table-driven suites reuse the fixture, one over interface IDs and one over the two pins.
class FilterObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null outer means no aggregation; the last argument fills gain with the implementation
        // object, which holds no reference of its own, because TearDown reaches zero live objects
        // after releasing only filter.
        ASSERT_EQ(GainFilter::CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid(), &gain), S_OK);
    }
    void TearDown() override
    {
        filter.Reset();
        // The reset must come first, since the count still includes the filter while filter holds
        // it; a reference leaked by any test shows up here as a nonzero count.
        EXPECT_EQ(LiveObjects().load(), 0);
    }

    ComApartment com;
    ComPtr<IBaseFilter> filter;
    // Valid only while filter or a pin keeps the object alive.
    GainFilter* gain = nullptr;
};

// name becomes the generated test name through the lambda at the instantiation, so it must be a
// valid gtest identifier.
struct InterfaceCase {
    const char* name;
    const IID* iid;
    HRESULT expected;
};

class FilterInterfaces : public FilterObject, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(FilterInterfaces, AnswersExactlyItsInterfacesWithOneSharedIdentity)
{
    const InterfaceCase& c = GetParam();
    ComPtr<IUnknown> answer;
    EXPECT_EQ(filter->QueryInterface(*c.iid, answer.OutVoid()), c.expected);
    if (c.expected == S_OK) {
        ASSERT_TRUE(answer);
        EXPECT_TRUE(SameObject(answer.Get(), filter.Get()));
        // The fixture's reference plus the one the answer holds, so a successful QueryInterface
        // must add exactly one reference.
        EXPECT_EQ(ReferenceCount(filter.Get()), 2u);
    } else {
        // On refusal the out pointer must come back null, not left untouched.
        EXPECT_FALSE(answer);
    }
}

// The filter answers six interfaces and refuses IMediaSeeking and IPin, since the filter itself is
// not a pin.
INSTANTIATE_TEST_SUITE_P(Table, FilterInterfaces,
                         ::testing::Values(InterfaceCase{"Unknown", &IID_IUnknown, S_OK},
                                           InterfaceCase{"BaseFilter", &IID_IBaseFilter, S_OK},
                                           InterfaceCase{"MediaFilter", &IID_IMediaFilter, S_OK},
                                           InterfaceCase{"Persist", &IID_IPersist, S_OK},
                                           InterfaceCase{"MovieSetup", &IID_IAMovieSetup, S_OK},
                                           InterfaceCase{"PersistStream", &IID_IPersistStream, S_OK},
                                           InterfaceCase{"MediaSeeking", &IID_IMediaSeeking, E_NOINTERFACE},
                                           InterfaceCase{"Pin", &IID_IPin, E_NOINTERFACE}),
                         [](const ::testing::TestParamInfo<InterfaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FilterObject, NullOutPointersAreRefused)
{
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
    // A null out pointer is refused before any object is made, so nothing leaks into the live
    // count.
    EXPECT_EQ(GainFilter::CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);
    EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_POINTER);
    EXPECT_EQ(filter->EnumPins(nullptr), E_POINTER);
    EXPECT_EQ(gain->Input().QueryDirection(nullptr), E_POINTER);
    EXPECT_EQ(gain->Input().ConnectedTo(nullptr), E_POINTER);
}

TEST_F(FilterObject, StartsWithTheCreatorsReferenceAndPinsKeepTheFilterAlive)
{
    EXPECT_EQ(ReferenceCount(filter.Get()), 1u);
    ComPtr<IPin> input;
    ASSERT_EQ(filter->FindPin(L"Input", input.Out()), S_OK);
    // The pin returned by FindPin holds a reference on the filter, not only on itself.
    EXPECT_EQ(ReferenceCount(filter.Get()), 2u);
    filter.Reset();
    // One live object with the filter and a pin both still referenced means the pins are not
    // counted separately from the filter.
    EXPECT_EQ(LiveObjects().load(), 1) << "the pin's reference holds the filter";
    PIN_INFO info = {};
    ASSERT_EQ(input->QueryPinInfo(&info), S_OK);
    // QueryPinInfo adds a reference to pFilter; without this release the count stays at 1 after
    // the pin goes.
    info.pFilter->Release();
    input.Reset();
    EXPECT_EQ(LiveObjects().load(), 0);
}

TEST_F(FilterObject, AggregatedItDelegatesToTheOuterUnknown)
{
    OuterUnknown outer;

    // A nonzero sentinel, so the next check proves the failing call wrote null.
    void* refused = reinterpret_cast<void*>(1);
    // Aggregation is only allowed when IUnknown is requested; any other IID fails and clears the
    // out pointer.
    EXPECT_EQ(GainFilter::CreateInstance(&outer, IID_IBaseFilter, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(GainFilter::CreateInstance(&outer, IID_IUnknown, outer.inner.OutVoid()), S_OK);
    EXPECT_EQ(outer.references, 1u) << "the inner's own reference does not count on the outer";

    IBaseFilter* inner = nullptr;
    // An interface taken through the outer raises the outer's count, so the inner's interfaces add
    // references to the outer, not to themselves.
    ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(outer.references, 2u);
    IUnknown* identity = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // IUnknown asked of any inner interface must be the outer, so the aggregate has one identity.
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    ComPtr<IPersistStream> stream;
    ASSERT_EQ(inner->QueryInterface(IID_IPersistStream, stream.OutVoid()), S_OK);
    EXPECT_EQ(outer.references, 3u);
    stream.Reset();
    inner->Release();
    EXPECT_EQ(outer.references, 1u);
    // The aggregated inner object plus the fixture's own filter.
    EXPECT_EQ(LiveObjects().load(), 2);
    outer.inner.Reset();
    EXPECT_EQ(LiveObjects().load(), 1) << "releasing the inner unknown destroys the inner object";
}

TEST_F(FilterObject, EnumeratesAndFindsItsTwoPins)
{
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Out()), S_OK);
    IPin* got[3] = {};
    ULONG fetched = 0;
    // COM allows a null fetched count only when one element is asked for.
    EXPECT_EQ(pins->Next(3, got, nullptr), E_INVALIDARG);
    // Asking for three with two pins gives S_FALSE and fetched 2, Input first and Output second.
    EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0], static_cast<IPin*>(&gain->Input()));
    EXPECT_EQ(got[1], static_cast<IPin*>(&gain->Output()));
    got[0]->Release();
    got[1]->Release();
    EXPECT_EQ(pins->Reset(), S_OK);
    // After Reset, Skip(1) moves past Input; the clone copies that position, so its first Next
    // yields Output and skipping one more runs off the end with S_FALSE.
    EXPECT_EQ(pins->Skip(1), S_OK);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.Out()), S_OK);
    ComPtr<IPin> second;
    EXPECT_EQ(clone->Next(1, second.Out(), nullptr), S_OK);
    EXPECT_EQ(second.Get(), static_cast<IPin*>(&gain->Output()));
    EXPECT_EQ(clone->Skip(1), S_FALSE);

    ComPtr<IPin> found;
    EXPECT_EQ(filter->FindPin(L"Output", found.Out()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IPin*>(&gain->Output()));
    EXPECT_EQ(filter->FindPin(L"Sideways", found.Out()), VFW_E_NOT_FOUND);
    // A failed FindPin must also clear the out pointer that held Output a moment ago.
    EXPECT_FALSE(found);
}

struct PinCase {
    const wchar_t* name;
    PIN_DIRECTION direction;
};

class UnconnectedPins : public FilterObject, public ::testing::WithParamInterface<PinCase> {};

TEST_P(UnconnectedPins, AnswerEveryPinMethod)
{
    const PinCase& c = GetParam();
    ComPtr<IPin> pin = FindPin(filter.Get(), c.name);
    ASSERT_TRUE(pin);
    PIN_DIRECTION direction;
    EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, c.direction);
    LPWSTR id = nullptr;
    ASSERT_EQ(pin->QueryId(&id), S_OK);
    EXPECT_STREQ(id, c.name);
    CoTaskMemFree(id);
    PIN_INFO info = {};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_TRUE(SameObject(info.pFilter, filter.Get()));
    EXPECT_STREQ(info.achName, c.name);
    EXPECT_EQ(info.dir, c.direction);
    info.pFilter->Release();

    ComPtr<IPin> peer;
    EXPECT_EQ(pin->ConnectedTo(peer.Out()), VFW_E_NOT_CONNECTED);
    EXPECT_FALSE(peer);
    AM_MEDIA_TYPE type = {};
    EXPECT_EQ(pin->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* proposal = nullptr;
    // S_FALSE with nothing filled: the enumerator is empty until the pin has a connection.
    EXPECT_EQ(types->Next(1, &proposal, nullptr), S_FALSE) << "nothing to propose before a connection";
    ULONG count = 0;
    EXPECT_EQ(pin->QueryInternalConnections(nullptr, &count), E_NOTIMPL);
    // Disconnecting a pin with no peer is not an error, only S_FALSE.
    EXPECT_EQ(pin->Disconnect(), S_FALSE);
    if (c.direction == PINDIR_OUTPUT) {
        // The output pin refuses calls that only belong to an input pin with E_UNEXPECTED.
        EXPECT_EQ(pin->EndOfStream(), E_UNEXPECTED);
        EXPECT_EQ(pin->BeginFlush(), E_UNEXPECTED);
        EXPECT_EQ(pin->ReceiveConnection(&gain->Input(), &type), E_UNEXPECTED);
    } else {
        EXPECT_EQ(pin->Connect(&gain->Output(), nullptr), E_UNEXPECTED);
        // A connection offered from another input pin fails on direction before the type is
        // examined; from the output pin the zeroed type is what fails.
        EXPECT_EQ(pin->ReceiveConnection(&gain->Input(), &type), VFW_E_INVALID_DIRECTION);
        EXPECT_EQ(pin->ReceiveConnection(&gain->Output(), &type), VFW_E_TYPE_NOT_ACCEPTED);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, UnconnectedPins,
                         ::testing::Values(PinCase{L"Input", PINDIR_INPUT},
                                           PinCase{L"Output", PINDIR_OUTPUT}),
                         [](const ::testing::TestParamInfo<PinCase>& info) {
                             return info.param.direction == PINDIR_INPUT ? std::string("Input")
                                                                         : std::string("Output");
                         });

TEST_F(FilterObject, KeepsStateClockGraphAndClass)
{
    FILTER_STATE state;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(filter->Run(1234), S_OK);
    // Run records the start time it was given.
    EXPECT_EQ(gain->StartTime(), 1234);
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(filter->Stop(), S_OK);
    // Run while stopped passes through paused on its way to running.
    EXPECT_EQ(filter->Run(0), S_OK) << "run from stopped pauses first";
    EXPECT_EQ(filter->Stop(), S_OK);
    // starts and stops each went up once per cycle out of and back to stopped; this test makes two
    // cycles.
    EXPECT_EQ(gain->starts.load(), 2);
    EXPECT_EQ(gain->stops.load(), 2);

    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                               clock.OutVoid()),
              S_OK);
    ComPtr<IReferenceClock> got;
    EXPECT_EQ(filter->GetSyncSource(got.Out()), S_OK);
    EXPECT_FALSE(got);
    EXPECT_EQ(filter->SetSyncSource(clock.Get()), S_OK);
    // SetSyncSource keeps its own reference on the clock, and setting null at 415 drops it again.
    EXPECT_EQ(ReferenceCount(clock.Get()), 2u);
    EXPECT_EQ(filter->GetSyncSource(got.Out()), S_OK);
    EXPECT_EQ(got.Get(), clock.Get());
    got.Reset();
    EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(ReferenceCount(clock.Get()), 1u);

    FILTER_INFO info = {};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    // Before joining a graph the name is empty and there is no graph; adding it to a graph sets
    // both.
    EXPECT_STREQ(info.achName, L"");
    EXPECT_EQ(info.pGraph, nullptr);
    TestGraph graph;
    ASSERT_EQ(graph.Add(filter.Get(), L"half"), S_OK);
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"half");
    EXPECT_TRUE(SameObject(info.pGraph, graph.Builder()));
    // QueryFilterInfo adds a reference to pGraph that the caller must release.
    info.pGraph->Release();

    LPWSTR vendor = nullptr;
    EXPECT_EQ(filter->QueryVendorInfo(&vendor), E_NOTIMPL);
    CLSID classId = {};
    EXPECT_EQ(filter->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, kGainFilterClass);
}

TEST_F(FilterObject, ReceiveTakesSamplesOnlyWhileStreaming)
{
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(gain->Input().GetAllocator(allocator.Out()), S_OK);
    // One buffer of 64 bytes, alignment 1, no prefix.
    ALLOCATOR_PROPERTIES request = {1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.Out(), nullptr, nullptr, 0), S_OK);
    IMemInputPin& input = gain->Input();

    // Samples are refused while stopped.
    EXPECT_EQ(input.Receive(sample.Get()), VFW_E_WRONG_STATE);
    ASSERT_EQ(filter->Pause(), S_OK);
    EXPECT_EQ(input.Receive(sample.Get()), S_OK) << "taken, and dropped with no output connected";
    EXPECT_EQ(gain->Input().BeginFlush(), S_OK);
    // During a flush samples are taken but discarded, reported as S_FALSE.
    EXPECT_EQ(input.Receive(sample.Get()), S_FALSE);
    EXPECT_EQ(gain->Input().EndFlush(), S_OK);
    EXPECT_EQ(gain->Input().EndOfStream(), S_OK);
    // After end of stream samples are rejected until the stream restarts.
    EXPECT_EQ(input.Receive(sample.Get()), VFW_E_SAMPLE_REJECTED_EOS);
    EXPECT_EQ(filter->Stop(), S_OK);
    long done = -1;
    IMediaSample* batch[] = {sample.Get()};
    EXPECT_EQ(input.ReceiveMultiple(batch, 1, &done), VFW_E_WRONG_STATE);
    // done starts at -1, so this proves the call writes 0 even when it refuses the batch.
    EXPECT_EQ(done, 0);
    // S_FALSE tells upstream that Receive does not block.
    EXPECT_EQ(input.ReceiveCanBlock(), S_FALSE);
    sample.Reset();
    // The sample goes back to the allocator before Decommit.
    allocator->Decommit();
}

TEST_F(FilterObject, ConnectedPinsRefuseReconnectionAndDisconnectionWhileRunning)
{
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100);
    ComPtr<PcmSource> source;
    ComPtr<CollectingSink> sink;
    ASSERT_EQ(PcmSource::Create(format, MakeSignal(format, 10), {}, source), S_OK);
    ASSERT_EQ(CollectingSink::Create(sink), S_OK);
    {
        TestGraph graph;
        ASSERT_EQ(graph.Add(source.Get(), L"source"), S_OK);
        ASSERT_EQ(graph.Add(filter.Get(), L"gain"), S_OK);
        ASSERT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
        ASSERT_EQ(graph.Connect(source.Get(), filter.Get()), S_OK);

        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(gain->Output().EnumMediaTypes(types.Out()), S_OK);
        AM_MEDIA_TYPE* proposal = nullptr;
        ASSERT_EQ(types->Next(1, &proposal, nullptr), S_OK);
        // Once the input is connected, the output proposes exactly the input's media type.
        EXPECT_TRUE(MediaTypesEqual(*proposal, source->Type().Get()))
            << "the output proposes the input's type";
        DeleteMediaType(proposal);

        ASSERT_EQ(graph.Connect(filter.Get(), sink.Get()), S_OK);
        EXPECT_EQ(gain->Output().Connect(sink->GetPin(0), nullptr), VFW_E_ALREADY_CONNECTED);
        // The enumerator was made before the output connected, so it reports that its list is
        // stale.
        EXPECT_EQ(types->Next(1, &proposal, nullptr), VFW_E_ENUM_OUT_OF_SYNC) << "the pin connected since";
        // Only SUCCEEDED is required, since Pause may return S_FALSE while the graph is still
        // changing state.
        ASSERT_EQ(SUCCEEDED(graph.Control()->Pause()), true);
        // Disconnect is refused while the graph is not stopped.
        EXPECT_EQ(gain->Input().Disconnect(), VFW_E_NOT_STOPPED);
        EXPECT_EQ(gain->Output().Connect(sink->GetPin(0), nullptr), VFW_E_ALREADY_CONNECTED);
        EXPECT_EQ(graph.Control()->Stop(), S_OK);
        EXPECT_EQ(gain->Input().Disconnect(), S_OK);
        // The second Disconnect finds no peer and returns S_FALSE.
        EXPECT_EQ(gain->Input().Disconnect(), S_FALSE);
    }
    source.Reset();
    sink.Reset();
}

}  // namespace
}  // namespace plex::dshow::testing
