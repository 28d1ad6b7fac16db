// Plexwrap loaded for real with LoadLibrary: its class objects, the filters and pages they make,
// aggregation, DllCanUnloadNow, registration's filters, and the filter in real graphs of the
// system's graph manager, wrapping a missing effect (audio passes unchanged) or one of ours.
#include <gtest/gtest.h>

#include <dshow.h>
#include <medparam.h>
#include <ocidl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio_format.h"
#include "collecting_sink.h"
#include "com_ptr.h"
#include "filter_interfaces.h"
#include "graph_support.h"
#include "host_test_support.h"
#include "pcm_source.h"
#include "plexwrap_support.h"

namespace plexwrap_test {
namespace {

using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using plex::dshow::testing::CollectingSink;
using plex::dshow::testing::MakeAudioType;
using plex::dshow::testing::MakeSignal;
using plex::dshow::testing::MakeWaveFormat;
using plex::dshow::testing::OuterUnknown;
using plex::dshow::testing::PcmSource;
using plex::dshow::testing::TestGraph;

// The filter class served by the built module. Its filters report it from GetClassID, and their
// GetPages lists kPageClass as the only page.
const CLSID kFilterClass = {0xA8CBF63B, 0x159B, 0x415E, {0x8E, 0x4B, 0x3C, 0x28, 0x05, 0xAB, 0x25, 0xE5}};
// The page class. A filter of kFilterClass names it as its single property page, and its factory
// answers IClassFactory but not IPropertyPage.
const CLSID kPageClass = {0x098E5A67, 0xEB48, 0x46F8, {0xB9, 0xC4, 0x7C, 0xA4, 0xAE, 0x67, 0xCE, 0xC3}};
// A class the module does not serve. Asking for it must fail with CLASS_E_CLASSNOTAVAILABLE and
// show exactly one error box.
const CLSID kUnknownClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// Matches FilterClsid of the Effect1 entry in kTremoloIni. Only the module copy that reads that
// ini serves it, and the registration test looks up its mapper and CLSID keys.
const CLSID kTremoloFilter = {0x6F2C1D40, 0x1B2A, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
// Matches PageClsid of the same ini entry, so the copy's page factory for it builds the tremolo's
// page.
const CLSID kTremoloPage = {0x6F2C1D41, 0x1B2A, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};

// A Plexwrap.ini wrapping our tremolo (copied beside the module) with a narrow editor.
const char* const kTremoloIni = "[Effect1]\r\n"
                                "Name=Plex Tremolo\r\n"
                                "Dll=KSTremolo.dll\r\n"
                                "FilterClsid={6F2C1D40-1B2A-4C3D-9E8F-102132435465}\r\n"
                                "PageClsid={6F2C1D41-1B2A-4C3D-9E8F-102132435465}\r\n"
                                "EditorWidth=200\r\n"
                                "EditorHeight=90\r\n";

// The module's refusal paths show message boxes, and MessageCatcher can only record them when it
// is available. Without it the fixture skips every test instead of blocking on a box.
bool HasDisplay()
{
    return hosttest::MessageCatcher::Available();
}

// Each test gets its own COM apartment and a fresh LoadLibrary of the built module. Members are
// built in declaration order and destroyed in reverse, so the apartment exists before the module
// loads and outlives its unloading.
class Plexwrap : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasDisplay()) {
            GTEST_SKIP() << "message boxes need a display";
        }
        // A null handle means the load failed; the module path is printed to show which file was
        // tried.
        ASSERT_TRUE(module.Handle()) << BuiltModulePath();
        // All four exports must resolve, because the tests call them directly without checking for
        // null.
        ASSERT_TRUE(module.getClassObject && module.canUnloadNow && module.registerServer &&
                    module.unregisterServer);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. A failed request is recorded, and the caller still receives the returned
    // pointer.
    ComPtr<IClassFactory> Factory(LoadedModule& from, const CLSID& clsid)
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(from.getClassObject(clsid, IID_IClassFactory, factory.OutVoid()), S_OK);
        return factory;
    }

    ComApartment com;
    LoadedModule module{BuiltModulePath()};
};

// One DllGetClassObject request: a label for failure output, the class and interface asked for,
// and the HRESULT it must give.
struct ClassObjectCase {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    HRESULT expected;
};

TEST_F(Plexwrap, ClassObjectsAnswerTheirInterfacesOnly)
{
    // Class objects answer IClassFactory and IUnknown only. Asking a class object for the
    // interface its products carry, such as IBaseFilter or IPropertyPage, is refused.
    const ClassObjectCase cases[] = {
        {"filter factory", &kFilterClass, &IID_IClassFactory, S_OK},
        {"filter factory as IUnknown", &kFilterClass, &IID_IUnknown, S_OK},
        {"page factory", &kPageClass, &IID_IClassFactory, S_OK},
        {"filter class, unsupported interface", &kFilterClass, &IID_IBaseFilter, E_NOINTERFACE},
        {"page class, unsupported interface", &kPageClass, &IID_IPropertyPage, E_NOINTERFACE},
    };
    hosttest::MessageCatcher catcher;
    for (const ClassObjectCase& c : cases) {
        // Seeded with a non-null value so a refused request is seen to write null, not merely to
        // leave the pointer alone.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(module.getClassObject(*c.clsid, *c.iid, &out), c.expected) << c.name;
        if (c.expected == S_OK) {
            ASSERT_NE(out, nullptr) << c.name;
            // Each factory handed out is released at once, so the final canUnloadNow finds no live
            // object.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr) << c.name;
        }
    }
    // None of these requests, refused ones included, may show a message box; only an unknown class
    // does.
    EXPECT_TRUE(catcher.Messages().empty());
    EXPECT_EQ(module.canUnloadNow(), S_OK) << "every factory was released";
}

TEST_F(Plexwrap, AnUnknownClassIsRefusedWithAMessage)
{
    hosttest::MessageCatcher catcher;
    // Same non-null seed as above, proving the refusal clears the out pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.getClassObject(kUnknownClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    std::vector<hosttest::ShownMessage> shown = catcher.Messages();
    // Exactly one box, with the title and text checked below.
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].title, "Dravlin 3.0 Error");
    EXPECT_EQ(shown[0].text, "An object was requested that is not registered.");
}

// The built-in entry's effect is not beside the module: the filter loads nothing (a missing
// library is not reported) and stays usable.
TEST_F(Plexwrap, AFilterWhoseEffectFailsToLoadAnswersEveryInterface)
{
    hosttest::MessageCatcher catcher;
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(Factory(module, kFilterClass)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()),
              S_OK);
    EXPECT_TRUE(catcher.Messages().empty());

    // Every interface a filter answers even when it loaded no effect: the DirectShow filter
    // interfaces plus the module's own interfaces.
    const IID* answered[] = {&IID_IUnknown,
                             &IID_IBaseFilter,
                             &IID_IMediaFilter,
                             &IID_IPersist,
                             &IID_IAMovieSetup,
                             &IID_IPersistStream,
                             &IID_ISpecifyPropertyPages,
                             &__uuidof(IFilterLink),
                             &__uuidof(IMediaParams),
                             &__uuidof(IMediaParamInfo),
                             &__uuidof(ISetCaptureSink),
                             &__uuidof(IHostHooks)};
    // Each query must succeed and hand back a non-null pointer, which the ComPtr releases at the
    // end of the iteration.
    for (const IID* iid : answered) {
        ComPtr<IUnknown> face;
        EXPECT_EQ(filter->QueryInterface(*iid, face.OutVoid()), S_OK) << ClassText(*iid);
        EXPECT_TRUE(face);
    }
    ComPtr<IUnknown> none;
    // IPropertyPage belongs to the page class, so the filter refuses it.
    EXPECT_EQ(filter->QueryInterface(IID_IPropertyPage, none.OutVoid()), E_NOINTERFACE);
    // A null out pointer is caught with E_POINTER before any interface lookup.
    EXPECT_EQ(filter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kFilterClass);
    // GetPages allocates the GUID array with the COM task allocator, and the caller frees it with
    // CoTaskMemFree.
    CAUUID pages = {};
    EXPECT_EQ(filter.As<ISpecifyPropertyPages>()->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1U);
    EXPECT_EQ(pages.pElems[0], kPageClass);
    CoTaskMemFree(pages.pElems);
    // IsDirty answers S_OK for "dirty", so a filter that was never saved counts as unsaved.
    EXPECT_EQ(filter.As<IPersistStream>()->IsDirty(), S_OK) << "a new filter's state is unsaved";
    // The hooks accept arbitrary arguments and succeed even with no effect behind the filter.
    EXPECT_EQ(filter.As<IHostHooks>()->FirstHook(1, 2, 3, 4), S_OK);
    EXPECT_EQ(filter.As<IHostHooks>()->SecondHook(1, 2, 3, 4), S_OK);
}

TEST_F(Plexwrap, AttachRegistersTheStripWindowClass)
{
    WNDCLASSA info = {};
    // Loading the module registered a window class named "PanelClass" under the module's own
    // instance handle. Its style is exactly CS_DBLCLKS, so the window procedure receives
    // double-click messages.
    ASSERT_TRUE(GetClassInfoA(module.Handle(), "PanelClass", &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_DBLCLKS));
}

// A host's capture sink that counts its references.
class CountingSink : public IParamCaptureSink {
public:
    // Answers IUnknown and IParamCaptureSink only, and takes a reference on success as COM
    // requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(IParamCaptureSink)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // AddRef and Release only count and never delete. The sinks live on the test's stack, so the
    // count alone shows how many references the filter holds.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE BeginCapture(const std::int32_t*, std::int32_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ParamsChanged(const std::int32_t*, std::int32_t, const float*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndCapture(const std::int32_t*, std::int32_t) override { return S_OK; }

    // Starts at 1 for the test's own stack reference. A value of 2 therefore means the filter
    // holds exactly one.
    ULONG references = 1;
};

TEST_F(Plexwrap, CaptureSinksAreHeldUntilReplacedOrCleared)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(Factory(module, kFilterClass)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()),
              S_OK);
    ComPtr<ISetCaptureSink> setter = filter.As<ISetCaptureSink>();
    ASSERT_TRUE(setter);
    CountingSink first;
    CountingSink second;
    // Setting a sink takes one reference, so first goes from 1 to 2.
    EXPECT_EQ(setter->SetCaptureSink(&first), S_OK);
    EXPECT_EQ(first.references, 2U);
    // Replacing the sink releases the old one (first drops back to 1) and takes the new one
    // (second rises to 2).
    EXPECT_EQ(setter->SetCaptureSink(&second), S_OK);
    EXPECT_EQ(first.references, 1U) << "replaced";
    EXPECT_EQ(second.references, 2U);
    // Passing null clears the held sink and releases it without taking another.
    EXPECT_EQ(setter->SetCaptureSink(nullptr), S_OK);
    EXPECT_EQ(second.references, 1U) << "cleared";
    // first is set again so that the filter's destruction, not an explicit clear, must be what
    // releases it.
    EXPECT_EQ(setter->SetCaptureSink(&first), S_OK);
    // The setter is dropped before the filter so that filter.Reset releases the last reference and
    // destroys the filter.
    setter.Reset();
    filter.Reset();
    EXPECT_EQ(first.references, 1U) << "the filter's last release gave the sink back";
}

// One stream format to push through a filter whose effect is missing: the format tag and the
// channel count.
struct StreamCase {
    const char* name;
    WORD tag;
    WORD channels;
};

TEST_F(Plexwrap, AFilterWithoutItsEffectPassesAudioUnchanged)
{
    const StreamCase cases[] = {{"pcm16 mono", WAVE_FORMAT_PCM, 1},
                                {"pcm16 stereo", WAVE_FORMAT_PCM, 2},
                                {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1},
                                {"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2}};
    hosttest::MessageCatcher catcher;
    for (const StreamCase& c : cases) {
        // Every case runs at 44100 Hz; only the tag and the channel count vary.
        WAVEFORMATEX format = MakeWaveFormat(c.tag, c.channels, 44100);
        std::vector<BYTE> signal = MakeSignal(format, 3000);
        // A new filter, source, sink and graph for each case, so every format connects on
        // unconnected pins.
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(Factory(module, kFilterClass)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()),
                  S_OK);
        ComPtr<PcmSource> source;
        ASSERT_EQ(PcmSource::Create(format, signal, {}, source), S_OK);
        ComPtr<CollectingSink> sink;
        ASSERT_EQ(CollectingSink::Create(sink), S_OK);
        TestGraph graph;
        ASSERT_EQ(graph.Add(source.Get(), L"source"), S_OK);
        ASSERT_EQ(graph.Add(filter.Get(), L"adapter"), S_OK);
        ASSERT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
        ASSERT_EQ(graph.Connect(source.Get(), filter.Get()), S_OK) << c.name;
        ASSERT_EQ(graph.Connect(filter.Get(), sink.Get()), S_OK) << c.name;
        ASSERT_EQ(graph.RunToCompletion(*sink.Get()), S_OK) << c.name;
        // The graph is stopped before its data is read and before it is destroyed at the end of
        // the iteration.
        EXPECT_EQ(graph.Control()->Stop(), S_OK);
        std::vector<BYTE> output = sink->Data();
        // The filter must neither add nor drop bytes.
        ASSERT_EQ(output.size(), signal.size()) << c.name;
        // Only 16-bit mono is allowed to differ from the input; every other format must come
        // through byte for byte.
        if (c.tag == WAVE_FORMAT_PCM && c.channels == 1) {
            // Mono 16-bit output is the truncated sum of two halves: odd positive samples lose one step.
            for (std::size_t i = 0; i + 1 < signal.size(); i += 2) {
                // Rebuilds a little-endian sample from its low and high byte, and the cast to
                // int16 restores the sign. For example, bytes 0x03,0x00 give 3, which comes out as
                // 1 + 1 = 2 after the halves are truncated.
                const int in = static_cast<std::int16_t>(signal[i] | signal[i + 1] << 8);
                const int out = static_cast<std::int16_t>(output[i] | output[i + 1] << 8);
                // A difference of at most one step per sample is allowed.
                ASSERT_LE(std::abs(out - in), 1) << c.name << " at byte " << i;
            }
        } else {
            EXPECT_EQ(output, signal) << c.name;
        }
    }
}

TEST_F(Plexwrap, UnacceptableTypesAreRefusedByTheInputPin)
{
    hosttest::MessageCatcher catcher;
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(Factory(module, kFilterClass)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()),
              S_OK);
    ComPtr<IPin> input = plex::dshow::testing::FindPin(filter.Get(), L"Input");
    ASSERT_TRUE(input);
    struct TypeCase {
        const char* name;
        WORD tag;
        WORD channels;
        WORD bits;
        HRESULT expected;
    };
    // QueryAccept takes 16-bit PCM and 32- or 64-bit float with one or two channels. Any other
    // depth, channel count or tag is refused with S_FALSE, not with an error code.
    const TypeCase cases[] = {
        {"pcm16 stereo", WAVE_FORMAT_PCM, 2, 16, S_OK},
        {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1, 32, S_OK},
        {"float, 64 bits", WAVE_FORMAT_IEEE_FLOAT, 2, 64, S_OK},
        {"pcm8", WAVE_FORMAT_PCM, 2, 8, S_FALSE},
        {"pcm24", WAVE_FORMAT_PCM, 2, 24, S_FALSE},
        {"three channels", WAVE_FORMAT_PCM, 3, 16, S_FALSE},
        {"no channels", WAVE_FORMAT_PCM, 0, 16, S_FALSE},
        {"other tag", 0x55, 2, 16, S_FALSE},
    };
    for (const TypeCase& c : cases) {
        // A valid stereo format is built first and then overwritten field by field, so each case
        // differs only in the fields it names. The foreign tag is given to MakeWaveFormat as PCM
        // and only written afterwards.
        WAVEFORMATEX format = MakeWaveFormat(c.tag == 0x55 ? WAVE_FORMAT_PCM : c.tag, 2, 44100);
        format.wFormatTag = c.tag;
        format.nChannels = c.channels;
        format.wBitsPerSample = c.bits;
        plex::dshow::MediaType type;
        ASSERT_EQ(MakeAudioType(format, type), S_OK);
        EXPECT_EQ(input->QueryAccept(&type.Get()), c.expected) << c.name;
    }
    // The accepted stereo PCM type with only its major type changed to video, so the refusal can
    // come from the major type alone.
    plex::dshow::MediaType video;
    WAVEFORMATEX stereo = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100);
    ASSERT_EQ(MakeAudioType(stereo, video), S_OK);
    video->majortype = MEDIATYPE_Video;
    EXPECT_EQ(input->QueryAccept(&video.Get()), S_FALSE) << "not audio";
}

TEST_F(Plexwrap, AggregatedFilterDelegatesToItsOuterObject)
{
    hosttest::MessageCatcher catcher;
    OuterUnknown outer;
    ComPtr<IClassFactory> factory = Factory(module, kFilterClass);
    void* refused = reinterpret_cast<void*>(1);
    // Under COM aggregation rules an outer object may only request IUnknown. Any other interface
    // gets CLASS_E_NOAGGREGATION and a null out pointer.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);

    // The inner object's own IUnknown is stored in outer.inner, which OuterUnknown keeps as its
    // reference to the aggregated filter.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.OutVoid()), S_OK);
    ASSERT_TRUE(outer.inner);
    EXPECT_NE(outer.inner.Get(), static_cast<IUnknown*>(&outer)) << "the inner object has its own identity";
    // Creating the inner object must not add a reference to the outer one; the count stays at 1.
    EXPECT_EQ(outer.references, 1U);

    IBaseFilter* filter = nullptr;
    // Interfaces obtained from the inner object forward AddRef to the outer object, so the outer
    // count goes from 1 to 2.
    ASSERT_EQ(outer.inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(outer.references, 2U) << "the reference went to the outer object";
    IUnknown* identity = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // The outer object's QueryInterface adds another reference (count 3). The two releases that
    // follow bring it back to 1.
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "the filter's IUnknown is the outer object";
    identity->Release();
    filter->Release();
    EXPECT_EQ(outer.references, 1U);
    // Dropping the inner object's only reference frees the filter; the factory is released next,
    // so nothing of the module stays alive.
    outer.inner.Reset();
    factory.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_OK) << "the inner filter was freed";
}

TEST_F(Plexwrap, CanUnloadNowCountsFiltersPagesAndFactoriesButNotServerLocks)
{
    hosttest::MessageCatcher catcher;
    // A freshly loaded module holds no objects, so it can unload.
    EXPECT_EQ(module.canUnloadNow(), S_OK);
    ComPtr<IClassFactory> filters = Factory(module, kFilterClass);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "a factory lives";
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(filters->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()), S_OK);
    // The filter outlives its factory, and the filter alone keeps the module from unloading.
    filters.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "a filter lives";
    filter.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    ComPtr<IPropertyPage> page;
    ASSERT_EQ(Factory(module, kPageClass)->CreateInstance(nullptr, IID_IPropertyPage, page.OutVoid()), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "a page lives";
    page.Reset();
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    // LockServer goes to CoLockObjectExternal, which holds the factory while the lock lasts: the
    // lock is not counted itself, but the factory it keeps is.
    IClassFactory* locked = Factory(module, kFilterClass).Detach();
    ASSERT_EQ(locked->LockServer(TRUE), S_OK);
    // After this release, the only reference left is the one the lock holds.
    locked->Release();
    EXPECT_EQ(module.canUnloadNow(), S_FALSE) << "the locked factory lives";
    // Calling through locked is valid only because the lock still keeps the factory alive.
    // Unlocking drops that last reference.
    EXPECT_EQ(locked->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_OK) << "unlocking let the factory go";
}

// A filter and page of the tremolo entry of a Plexwrap.ini beside a copy of the module.
class WrappedTremolo : public Plexwrap {
protected:
    void SetUp() override
    {
        Plexwrap::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function, so the derived SetUp
        // checks for the skip itself and stops before any setup.
        if (IsSkipped()) {
            return;
        }
        // The built tremolo effect is copied under the name the ini's Dll= line gives, beside the
        // module copy.
        ASSERT_TRUE(folder.Add(EffectPath(KS_PLUGIN_KSTREMOLO), "KSTremolo.dll"));
        // A second, separate load of the module from the folder, so it reads the tremolo ini
        // instead of the built-in entry.
        copy = std::make_unique<LoadedModule>(folder.ModulePath());
        ASSERT_TRUE(copy->Handle());
    }
    // The full path is used with GetModuleHandleA to tell whether the effect library is currently
    // loaded in the process.
    std::string TremoloPath() const { return folder.Folder() + "\\KSTremolo.dll"; }

    // folder is declared before copy, so the module copy unloads before the folder holding it is
    // destroyed.
    ModuleFolder folder{kTremoloIni};
    std::unique_ptr<LoadedModule> copy;
};

TEST_F(WrappedTremolo, StreamsThroughARealGraph)
{
    hosttest::MessageCatcher catcher;
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    std::vector<BYTE> signal = MakeSignal(format, 44100);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(Factory(*copy, kTremoloFilter)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()),
              S_OK);
    // Creating the filter is itself what loads the effect library, before the filter joins any
    // graph.
    EXPECT_NE(GetModuleHandleA(TremoloPath().c_str()), nullptr) << "the filter loaded its effect";
    {
        // Source, sink and graph live only in this block. Their references to the filter are
        // therefore gone before filter.Reset below is checked for unloading the effect.
        ComPtr<PcmSource> source;
        ASSERT_EQ(PcmSource::Create(format, signal, {}, source), S_OK);
        ComPtr<CollectingSink> sink;
        ASSERT_EQ(CollectingSink::Create(sink), S_OK);
        TestGraph graph;
        ASSERT_EQ(graph.Add(source.Get(), L"source"), S_OK);
        ASSERT_EQ(graph.Add(filter.Get(), L"tremolo"), S_OK);
        ASSERT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
        ASSERT_EQ(graph.Connect(source.Get(), filter.Get()), S_OK);
        ASSERT_EQ(graph.Connect(filter.Get(), sink.Get()), S_OK);
        // Two runs on one graph check that the filter works again after a stop. The sink is
        // cleared first so each run's output is compared on its own.
        for (int run = 0; run < 2; ++run) {
            sink->Clear();
            ASSERT_EQ(graph.RunToCompletion(*sink.Get()), S_OK) << "run " << run;
            EXPECT_EQ(graph.Control()->Stop(), S_OK);
            std::vector<BYTE> output = sink->Data();
            ASSERT_EQ(output.size(), signal.size()) << "run " << run;
            // Only a change in the audio is checked, not the shape of the modulation.
            EXPECT_NE(output, signal) << "the tremolo changed the audio, run " << run;
        }
    }
    EXPECT_TRUE(catcher.Messages().empty());
    filter.Reset();
    // Releasing the last filter unloaded the effect library, and the module copy then holds
    // nothing.
    EXPECT_EQ(GetModuleHandleA(TremoloPath().c_str()), nullptr) << "the last release unloaded the effect";
    EXPECT_EQ(copy->canUnloadNow(), S_OK);
}

TEST_F(WrappedTremolo, PageLinksToItsFilter)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(Factory(*copy, kTremoloFilter)->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid()),
              S_OK);
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(Factory(*copy, kTremoloPage)->CreateInstance(nullptr, IID_IPropertyPage, page.OutVoid()), S_OK);

    PROPPAGEINFO info = {};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Plex Tremolo");
    // The editor is only 200 wide, but the page is given the 240 minimum width.
    EXPECT_EQ(info.size.cx, 240) << "narrower editors get the least page width";
    // The page height is the editor's 90 from the ini plus 26 for the preset strip below it.
    EXPECT_EQ(info.size.cy, 90 + 26) << "the editor's height and the preset strip's below it";
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.pszHelpFile, nullptr);
    // PROPPAGEINFO's title is allocated by the page and freed by the caller with CoTaskMemFree.
    CoTaskMemFree(info.pszTitle);

    // A new page reports itself dirty until Apply; afterwards IsPageDirty gives S_FALSE.
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
    EXPECT_EQ(page->TranslateAccelerator(nullptr), E_NOTIMPL);
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    EXPECT_EQ(page->Move(nullptr), S_OK);

    // A null object array is refused with E_POINTER.
    EXPECT_EQ(page->SetObjects(0, nullptr), E_POINTER);
    IUnknown* notFilter[] = {page.Get()};
    // An object that is not a filter of this module, here the page itself, is refused with
    // E_NOINTERFACE.
    EXPECT_EQ(page->SetObjects(1, notFilter), E_NOINTERFACE);
    IUnknown* objects[] = {filter.Get()};
    ULONG before = plex::dshow::testing::ReferenceCount(filter.Get());
    // Linking to the filter adds one reference, counted with ReferenceCount before and after.
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    EXPECT_EQ(plex::dshow::testing::ReferenceCount(filter.Get()), before + 1) << "the page holds the link";
    // A refused call leaves the existing link in place.
    EXPECT_EQ(page->SetObjects(0, nullptr), E_POINTER) << "and keeps it";
    EXPECT_EQ(plex::dshow::testing::ReferenceCount(filter.Get()), before + 1);
    // A count of zero with a non-null array unlinks the page and releases its reference to the
    // filter.
    EXPECT_EQ(page->SetObjects(0, objects), S_OK);
    EXPECT_EQ(plex::dshow::testing::ReferenceCount(filter.Get()), before) << "unlinked";
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    // The page is released while still linked, so its destruction must give the filter reference
    // back.
    page.Reset();
    EXPECT_EQ(plex::dshow::testing::ReferenceCount(filter.Get()), before) << "the last release unlinks";
}

// Registration creates the filters through COM while registering: they load no effect, neither
// the missing built-in one (no message) nor the tremolo.
TEST_F(WrappedTremolo, RegistrationFiltersLoadNoEffect)
{
    hosttest::MessageCatcher catcher;
    // registerServer creates the filters, yet the tremolo library must not be loaded afterwards.
    EXPECT_EQ(copy->registerServer(), S_OK);
    EXPECT_EQ(GetModuleHandleA(TremoloPath().c_str()), nullptr);
    // MapperKey gives the classes-root key the filter writes while registering itself.
    EXPECT_TRUE(ClassesRootKeyExists(MapperKey(kTremoloFilter))) << "the filter registered itself";
    EXPECT_EQ(copy->unregisterServer(), S_OK);
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(kTremoloFilter)));
    // Unregistering removes both the mapper entry and the class's CLSID key.
    EXPECT_FALSE(ClassesRootKeyExists("CLSID\\" + ClassText(kTremoloFilter)));
    EXPECT_TRUE(catcher.Messages().empty());
    EXPECT_EQ(GetModuleHandleA(TremoloPath().c_str()), nullptr);

    // Registration guarded its COM calls with a process-wide exception handler; unloading the
    // module must take it away, or the next exception anywhere in the process runs freed code.
    copy.reset();
    // OutputDebugStringA raises an exception internally, so any process-wide handler left behind
    // by the unloaded module would be called here.
    OutputDebugStringA("an exception after the module has gone");
}

}  // namespace
}  // namespace plexwrap_test
