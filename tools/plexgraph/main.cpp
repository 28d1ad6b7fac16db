// plexgraph: a command-line DirectX host. It streams a WAV file (16-bit PCM or 32-bit float, mono or
// stereo) through the adapter's filter in a real filter graph of the system's graph manager and
// writes the result as a WAV file of the same format, or lists the wrapped effect's parameters.
// With --dmo the graph holds the system's DMO Wrapper filter around the adapter's media object face
// instead of the filter face; every other option works the same through the wrapper.
// Parameter envelopes given on the command line are handed to the filter's IMediaParams before the
// render; the filter's state (IPersistStream) can be loaded from a file before it and saved after.
#include <windows.h>

#include <medparam.h>
#include <objbase.h>
#include <shlwapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapter_filter.h"
#include "adapter_loader.h"
#include "audio_format.h"
#include "com_apartment.h"
#include "graph_session.h"
#include "page_frame.h"
#include "wav_file.h"

namespace {

// The built-in entry's filter class ("Halvard Meter").
constexpr CLSID kBuiltInFilter = {
    0xA8CBF63B, 0x159B, 0x415E, {0x8E, 0x4B, 0x3C, 0x28, 0x05, 0xAB, 0x25, 0xE5}};
// The built-in entry's media object class.
constexpr CLSID kBuiltInDmo = {0x65820518, 0xE9F7, 0x8CE3, {0x8D, 0xEC, 0x19, 0xF3, 0xC4, 0xBA, 0xDE, 0xA9}};

// Printed after any parse error and for --help. The exit statuses listed are the values that Run
// returns. main also returns 4 when COM cannot be initialised.
constexpr const char* kUsage =
    "usage: plexgraph [options] INPUT.wav OUTPUT.wav\n"
    "       plexgraph [options] --list\n"
    "       plexgraph [options] --page\n"
    "Streams INPUT.wav (16-bit PCM or 32-bit float, mono or stereo) through the Plexwrap filter in a\n"
    "DirectShow graph (source -> adapter -> collecting renderer) and writes OUTPUT.wav in the same format.\n"
    "options:\n"
    "  --clsid {GUID}   the adapter's filter class (default: the built-in entry,\n"
    "                   {A8CBF63B-159B-415E-8E4B-3C2805AB25E5})\n"
    "  --dll PATH       create the filter from this Plexwrap.dll through its DllGetClassObject,\n"
    "                   without COM registration\n"
    "  --dmo            use the adapter's media object face inside the system's DMO Wrapper filter\n"
    "                   instead of the filter face; --clsid then names the media object class\n"
    "                   (default: the built-in entry's, {65820518-E9F7-8CE3-8DEC-19F3C4BADEA9})\n"
    "  --block FRAMES   frames per media sample (default 1024)\n"
    "  --no-times       deliver the samples without time stamps\n"
    "  --repeat N       stream the file N times (throughput); OUTPUT.wav holds the last run\n"
    "  --envelope INDEX:SECONDS:VALUE\n"
    "                   set parameter INDEX to VALUE (0 to 1) when the stream reaches SECONDS;\n"
    "                   repeat for more points (IMediaParams::AddEnvelope, one jump segment each)\n"
    "  --load-state FILE\n"
    "                   load the filter's saved state (IPersistStream) from FILE before rendering\n"
    "  --save-state FILE\n"
    "                   save the filter's state to FILE after rendering (or after --list)\n"
    "  --list           list the wrapped effect's parameters (IMediaParamInfo) and exit\n"
    "  --page           show the filter's property page (the effect's editor or the parameter\n"
    "                   panel, with the preset strip) in the system's property frame; ends when\n"
    "                   the frame is closed\n"
    "  --quiet          print no statistics\n"
    "  --help           show this text\n"
    "exit status: 0 done, 1 usage, 2 input file, 3 adapter not created, 4 graph failed,\n"
    "             5 output file, 6 parameters not available, 7 envelope refused,\n"
    "             8 state file not loaded, 9 state file not saved, 10 property page not shown,\n"
    "             11 the wrapped effect did not load (--list)\n";

// One --envelope point: the parameter index, the stream time in seconds at which the value
// applies, and the value. The index and value are checked against the effect's parameters in
// AddEnvelope, not while parsing.
struct EnvelopePoint {
    DWORD index;
    double seconds;
    float value;
};

// Filled by ParseArguments. input and output are set only for a render, never in --list or --page
// mode.
struct Options {
    // Used as is without --dmo. With --dmo, Run uses it only when clsidGiven is set and otherwise
    // uses kBuiltInDmo, so this default never reaches the DMO path.
    CLSID clsid = kBuiltInFilter;
    bool clsidGiven = false;
    bool dmo = false;
    std::wstring dll;
    // Checked after parsing to be at least 1. atoi gives 0 for text that is not a number, so such
    // text is refused too.
    int block = 1024;
    bool timeStamps = true;
    int repeat = 1;
    bool list = false;
    bool page = false;
    bool quiet = false;
    bool help = false;
    // Points are kept in command-line order, and several may name the same parameter.
    std::vector<EnvelopePoint> envelope;
    std::string loadState;
    std::string saveState;
    std::string input;
    std::string output;
};

// Converts with the ANSI code page in two passes. The first pass asks for the size including the
// terminator, e.g. 4 for "abc". The second fills the buffer, and the resize drops the terminator.
// If the size query fails, the string is made one character long so that the resize leaves it
// empty.
std::wstring Widen(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

// Fills options from the command line; on a mistake returns false with the reason in error.
bool ParseArguments(int argc, char** argv, Options& options, std::string& error)
{
    // Each argument that does not start with '-' is a file name. Their count is checked only after
    // every option has been read.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value option given as the last argument fails this test and falls through to the final
        // branch, which reports that it needs a value.
        const bool hasValue = i + 1 < argc;
        if (arg == "--clsid" && hasValue) {
            options.clsidGiven = true;
            // clsidGiven is set before the identifier is parsed. A bad identifier ends parsing in
            // any case.
            if (FAILED(CLSIDFromString(Widen(argv[++i]).c_str(), &options.clsid))) {
                error = std::string("--clsid takes a class identifier such as "
                                    "{5D1E7A30-2C4B-4E8F-9A61-7B3C2D1E0F01}, not ") +
                        argv[i];
                return false;
            }
        } else if (arg == "--dmo") {
            options.dmo = true;
        } else if (arg == "--dll" && hasValue) {
            options.dll = Widen(argv[++i]);
        } else if (arg == "--block" && hasValue) {
            options.block = std::atoi(argv[++i]);
        } else if (arg == "--repeat" && hasValue) {
            options.repeat = std::atoi(argv[++i]);
        } else if (arg == "--no-times") {
            options.timeStamps = false;
        } else if (arg == "--envelope" && hasValue) {
            EnvelopePoint point = {};
            char extra = 0;
            unsigned long index = 0;
            // The trailing %c catches extra text. "2:1.5:0.7" fills three fields and is accepted,
            // while "2:1.5:0.7x" fills four and is refused. The index is read into an unsigned
            // long and then narrowed to DWORD.
            if (std::sscanf(argv[++i], "%lu:%lf:%f%c", &index, &point.seconds, &point.value, &extra) != 3) {
                error = std::string("--envelope takes INDEX:SECONDS:VALUE, not ") + argv[i];
                return false;
            }
            point.index = static_cast<DWORD>(index);
            options.envelope.push_back(point);
        } else if (arg == "--load-state" && hasValue) {
            options.loadState = argv[++i];
        } else if (arg == "--save-state" && hasValue) {
            options.saveState = argv[++i];
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--page") {
            options.page = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (!arg.empty() && arg[0] != '-') {
            files.push_back(arg);
        } else {
            const bool takesValue = arg == "--clsid" || arg == "--dll" || arg == "--block" ||
                                    arg == "--repeat" || arg == "--envelope" || arg == "--load-state" ||
                                    arg == "--save-state";
            error = takesValue ? "option " + arg + " needs a value" : "unknown option " + arg;
            return false;
        }
    }
    // --help skips every later check, so it succeeds even when other values are out of range.
    if (options.help) {
        return true;
    }
    // Catches zero from atoi on non-numeric text as well as negative counts.
    if (options.block <= 0 || options.repeat <= 0) {
        error = "--block and --repeat take a number from 1";
        return false;
    }
    if (options.list && options.page) {
        error = "--list and --page cannot be given together";
        return false;
    }
    // --list and --page work on the filter alone, so any file name given with them is an error.
    if (options.list || options.page) {
        if (!files.empty()) {
            error = "--list and --page take no files";
            return false;
        }
        return true;
    }
    if (files.size() != 2) {
        error = files.empty() ? "no files given: name INPUT.wav and OUTPUT.wav"
                              : "two files are needed, INPUT.wav and OUTPUT.wav; " +
                                    std::to_string(files.size()) + " given";
        return false;
    }
    options.input = files[0];
    options.output = files[1];
    return true;
}

// Converts back with the same two-pass scheme as Widen. A failed size query yields an empty
// string.
std::string Narrow(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

// Whether the filter's VstHost holds an effect. Only the adapter's private link tells: a filter
// whose effect did not load answers every parameter interface as an effect without parameters.
bool EffectLoaded(IBaseFilter* adapter)
{
    // Both checks need the adapter's private link. A filter without the link, or whose Host() is
    // null, counts as having no effect.
    plex::dshow::ComPtr<IFilterLink> link;
    plex::EffectCore* filter = nullptr;
    if (FAILED(adapter->QueryInterface(__uuidof(IFilterLink), link.OutVoid())) ||
        FAILED(link->LinkPage(nullptr, &filter)) || filter == nullptr) {
        return false;
    }
    return filter->Host() != nullptr && filter->Host()->HasEffect();
}

// Whether the filter's effect runs in a helper process of its own.
bool RunsInOwnProcess(IBaseFilter* adapter)
{
    // Uses the same lookup as EffectLoaded. When the link is missing the answer is false and the
    // note is simply not printed.
    plex::dshow::ComPtr<IFilterLink> link;
    plex::EffectCore* filter = nullptr;
    if (FAILED(adapter->QueryInterface(__uuidof(IFilterLink), link.OutVoid())) ||
        FAILED(link->LinkPage(nullptr, &filter)) || filter == nullptr) {
        return false;
    }
    return filter->Host() != nullptr && filter->Host()->RunsInOwnProcess();
}

int ListParameters(IBaseFilter* adapter)
{
    // Checked first because a filter whose effect did not load would list zero parameters and
    // still end with status 0.
    if (!EffectLoaded(adapter)) {
        std::fprintf(stderr, "plexgraph: the wrapped effect did not load\n");
        return 11;
    }
    plex::dshow::ComPtr<IMediaParamInfo> info;
    if (FAILED(adapter->QueryInterface(IID_IMediaParamInfo, info.OutVoid()))) {
        std::fprintf(stderr, "plexgraph: the filter answers no IMediaParamInfo\n");
        return 6;
    }
    plex::dshow::ComPtr<IMediaParams> params;
    // A failed query leaves params empty. The listing still runs, just without current values.
    adapter->QueryInterface(IID_IMediaParams, params.OutVoid());
    DWORD count = 0;
    if (FAILED(info->GetParamCount(&count))) {
        std::fprintf(stderr, "plexgraph: GetParamCount failed\n");
        return 6;
    }
    if (RunsInOwnProcess(adapter)) {
        std::printf("runs in its own process\n");
    }
    std::printf("%lu parameters\n", static_cast<unsigned long>(count));
    for (DWORD i = 0; i < count; ++i) {
        MP_PARAMINFO record = {};
        // A parameter whose record cannot be read is skipped, so fewer lines than the printed
        // count can appear.
        if (FAILED(info->GetParamInfo(i, &record))) {
            continue;
        }
        MP_DATA value = 0.0F;
        const bool hasValue = params && SUCCEEDED(params->GetParam(i, &value));
        std::printf("%2lu  %-32s %-8s min %g max %g neutral %g", static_cast<unsigned long>(i),
                    Narrow(record.szLabel).c_str(), Narrow(record.szUnitText).c_str(), record.mpdMinValue,
                    record.mpdMaxValue, record.mpdNeutralValue);
        if (hasValue) {
            std::printf(" value %g", value);
        }
        std::printf("\n");
    }
    return 0;
}

// Streams on files: the filter's state is read from and written to them through IPersistStream.
HRESULT OpenFileStream(const std::string& path, bool write, plex::dshow::ComPtr<IStream>& stream)
{
    // Writing creates or truncates the file and opens it exclusively. Reading lets others read the
    // file but not write it while the state loads.
    const DWORD mode =
        write ? STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE : STGM_READ | STGM_SHARE_DENY_WRITE;
    return SHCreateStreamOnFileA(path.c_str(), mode, stream.Out());
}

int LoadState(IBaseFilter* adapter, const std::string& path)
{
    plex::dshow::ComPtr<IPersistStream> persist;
    plex::dshow::ComPtr<IStream> stream;
    // Each step runs only if the one before succeeded, so hr holds the first failure, which is
    // reported with status 8.
    HRESULT hr = adapter->QueryInterface(IID_IPersistStream, persist.OutVoid());
    if (SUCCEEDED(hr)) {
        hr = OpenFileStream(path, false, stream);
    }
    if (SUCCEEDED(hr)) {
        hr = persist->Load(stream.Get());
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "plexgraph: %s: state not loaded (0x%08lX)\n", path.c_str(),
                     static_cast<unsigned long>(hr));
        return 8;
    }
    return 0;
}

int SaveState(IBaseFilter* adapter, const std::string& path)
{
    plex::dshow::ComPtr<IPersistStream> persist;
    plex::dshow::ComPtr<IStream> stream;
    HRESULT hr = adapter->QueryInterface(IID_IPersistStream, persist.OutVoid());
    if (SUCCEEDED(hr)) {
        hr = OpenFileStream(path, true, stream);
    }
    if (SUCCEEDED(hr)) {
        // TRUE asks the filter to clear its dirty flag. Commit then flushes the file stream, and a
        // failed Commit also counts as not saved.
        hr = persist->Save(stream.Get(), TRUE);
    }
    if (SUCCEEDED(hr)) {
        hr = stream->Commit(STGC_DEFAULT);
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "plexgraph: %s: state not saved (0x%08lX)\n", path.c_str(),
                     static_cast<unsigned long>(hr));
        return 9;
    }
    return 0;
}

// Each point becomes one jump segment ending at its time.
int AddEnvelope(IBaseFilter* adapter, const std::vector<EnvelopePoint>& points)
{
    // With no points there is nothing to add, even on a filter without IMediaParams.
    if (points.empty()) {
        return 0;
    }
    plex::dshow::ComPtr<IMediaParams> params;
    if (FAILED(adapter->QueryInterface(IID_IMediaParams, params.OutVoid()))) {
        std::fprintf(stderr, "plexgraph: the filter answers no IMediaParams\n");
        return 7;
    }
    // The filter queues any point (one for a parameter the effect lacks is dropped when it falls
    // due), so the points are checked against the parameters the filter lists first.
    plex::dshow::ComPtr<IMediaParamInfo> info;
    DWORD count = 0;
    if (FAILED(adapter->QueryInterface(IID_IMediaParamInfo, info.OutVoid())) ||
        FAILED(info->GetParamCount(&count))) {
        std::fprintf(stderr, "plexgraph: envelope refused: the filter does not list its parameters "
                             "(IMediaParamInfo)\n");
        return 7;
    }
    // Every point is checked before any is added. A refused point therefore leaves the filter with
    // none of this command line's envelope rather than part of it.
    for (const EnvelopePoint& point : points) {
        MP_PARAMINFO record = {};
        if (point.index >= count || FAILED(info->GetParamInfo(point.index, &record))) {
            std::fprintf(stderr,
                         "plexgraph: envelope refused: the effect has no parameter %lu (it has %lu, "
                         "numbered from 0; --list shows them)\n",
                         static_cast<unsigned long>(point.index), static_cast<unsigned long>(count));
            return 7;
        }
        // Written as a negated range test so that a NaN value, which fails both comparisons, is
        // refused as well.
        if (!(point.value >= record.mpdMinValue && point.value <= record.mpdMaxValue)) {
            std::fprintf(stderr,
                         "plexgraph: envelope refused: %g is outside parameter %lu's range (%g to %g); "
                         "give a value in that range\n",
                         point.value, static_cast<unsigned long>(point.index), record.mpdMinValue,
                         record.mpdMaxValue);
            return 7;
        }
        // The same negated form refuses NaN times along with negative ones.
        if (!(point.seconds >= 0.0)) {
            std::fprintf(stderr, "plexgraph: envelope refused: the time %g s is before the stream's start\n",
                         point.seconds);
            return 7;
        }
    }
    for (const EnvelopePoint& point : points) {
        MP_ENVELOPE_SEGMENT segment = {};
        // REFERENCE_TIME counts 100-ns units, so 1.5 s becomes 15000000. Start and end are the
        // same instant, which makes the segment a jump to the value at that time.
        segment.rtEnd = static_cast<REFERENCE_TIME>(point.seconds * 10000000.0);
        segment.rtStart = segment.rtEnd;
        segment.valStart = point.value;
        segment.valEnd = point.value;
        segment.iCurve = MP_CURVE_JUMP;
        // One segment is added per call, so points for the same parameter are added in
        // command-line order.
        const HRESULT hr = params->AddEnvelope(point.index, 1, &segment);
        if (FAILED(hr)) {
            std::fprintf(stderr, "plexgraph: envelope point for parameter %lu refused (0x%08lX)\n",
                         static_cast<unsigned long>(point.index), static_cast<unsigned long>(hr));
            return 7;
        }
    }
    return 0;
}

// The filter's current parameter values, in index order (none without IMediaParams).
std::vector<MP_DATA> ParameterValues(IBaseFilter* adapter)
{
    std::vector<MP_DATA> values;
    plex::dshow::ComPtr<IMediaParamInfo> info;
    plex::dshow::ComPtr<IMediaParams> params;
    DWORD count = 0;
    // Both interfaces are needed. Without either one the result is empty, and
    // RestoreParameterValues then does nothing.
    if (FAILED(adapter->QueryInterface(IID_IMediaParamInfo, info.OutVoid())) ||
        FAILED(adapter->QueryInterface(IID_IMediaParams, params.OutVoid())) ||
        FAILED(info->GetParamCount(&count))) {
        return values;
    }
    for (DWORD i = 0; i < count; ++i) {
        MP_DATA value = 0.0F;
        // A failed read keeps its slot at 0.0, so position i still matches parameter i.
        params->GetParam(i, &value);
        values.push_back(value);
    }
    return values;
}

// Writes each saved value back at its index. SetParam results are not checked.
void RestoreParameterValues(IBaseFilter* adapter, const std::vector<MP_DATA>& values)
{
    plex::dshow::ComPtr<IMediaParams> params;
    if (values.empty() || FAILED(adapter->QueryInterface(IID_IMediaParams, params.OutVoid()))) {
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        params->SetParam(static_cast<DWORD>(i), values[i]);
    }
}

int ShowPage(plex::graph::AdapterLoader& loader, IBaseFilter* adapter)
{
    // A filter made from a file has its page class in the same file, unregistered: offer it.
    plex::dshow::ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages = {};
    if (SUCCEEDED(adapter->QueryInterface(IID_ISpecifyPropertyPages, specify.OutVoid())) &&
        SUCCEEDED(specify->GetPages(&pages))) {
        // The file-based loader is offered every page class before the frame asks for it.
        // ShowPropertyFrame then fetches the page list again on its own.
        for (ULONG i = 0; i < pages.cElems; ++i) {
            loader.OfferClass(pages.pElems[i]);
        }
        // The list was allocated by GetPages with the task allocator, so it is freed here.
        CoTaskMemFree(pages.pElems);
    }
    // Returns only after the frame is closed. Any failure gives status 10, including a filter that
    // lists no pages.
    const HRESULT hr = plex::graph::ShowPropertyFrame(adapter, L"plexgraph");
    if (FAILED(hr)) {
        std::fprintf(stderr, "plexgraph: the property page was not shown (0x%08lX)\n",
                     static_cast<unsigned long>(hr));
        return 10;
    }
    return 0;
}

// Creates the adapter, then runs one mode. The saved state is loaded first in every mode. --list
// returns before envelopes are checked, and --page returns after they are added. A render reads
// the input, streams it, writes the output and only then saves the state. Each failure returns its
// exit status at once.
int Run(const Options& options)
{
    plex::graph::AdapterLoader loader;
    plex::dshow::ComPtr<IBaseFilter> adapter;
    HRESULT hr = E_FAIL;
    if (options.dmo) {
        // Without --clsid the DMO path uses the built-in media object class, not the filter class
        // that Options holds by default.
        hr = loader.CreateWrapped(options.clsidGiven ? options.clsid : kBuiltInDmo, options.dll, adapter);
    } else {
        hr = loader.Create(options.clsid, options.dll, adapter);
    }
    if (FAILED(hr)) {
        const char* why = "";
        // Hints are given only for the two classic class-lookup failures. Any other code is
        // printed without a hint.
        if (hr == REGDB_E_CLASSNOTREG) {
            why = ": no filter is registered with this class; register Plexwrap.dll with regsvr32 (its "
                  "Plexwrap.ini names the classes), or name the file with --dll";
        } else if (hr == CLASS_E_CLASSNOTAVAILABLE) {
            why = ": the adapter has no entry with this class; check the FilterClsid values in its "
                  "Plexwrap.ini";
        }
        std::fprintf(stderr, "plexgraph: the adapter's %s was not created (0x%08lX)%s\n",
                     options.dmo ? "media object (in the DMO Wrapper filter)" : "filter",
                     static_cast<unsigned long>(hr), why);
        return 3;
    }
    if (!options.loadState.empty()) {
        if (const int status = LoadState(adapter.Get(), options.loadState); status != 0) {
            return status;
        }
    }
    if (options.list) {
        const int status = ListParameters(adapter.Get());
        // The state is saved only after a successful listing, so a filter without a loaded effect
        // is never saved here.
        if (status == 0 && !options.saveState.empty()) {
            return SaveState(adapter.Get(), options.saveState);
        }
        return status;
    }
    if (const int status = AddEnvelope(adapter.Get(), options.envelope); status != 0) {
        return status;
    }
    if (options.page) {
        return ShowPage(loader, adapter.Get());
    }
    plex::wav::WavData input;
    std::string error;
    if (!plex::wav::ReadWav(options.input, input, error)) {
        std::fprintf(stderr, "plexgraph: %s: %s\n", options.input.c_str(), error.c_str());
        return 2;
    }
    const WAVEFORMATEX format =
        plex::dshow::testing::MakeWaveFormat(input.formatTag, input.channels, input.sampleRate);
    // The output starts as a copy of the input so its format fields carry over. Each RunOnce
    // replaces the samples, so the last run's bytes are the ones written.
    plex::wav::WavData output = input;
    int status = 0;
    double seconds = 0.0;
    {
        // The session lives in this block, so the graph is torn down before the output file and
        // the state are written.
        plex::graph::GraphSession session;
        // The buffer is passed to Build by value and StreamOptions is built from the parsed
        // options. The input keeps its own samples for the statistics.
        hr = session.Build(adapter.Get(), format, input.samples, {options.block, options.timeStamps});
        if (FAILED(hr)) {
            std::fprintf(stderr, "plexgraph: the graph could not be built (0x%08lX)\n",
                         static_cast<unsigned long>(hr));
            return 4;
        }
        // Every run starts from the parameter values the first one started from: an envelope
        // replays from its start, and the parameters it has no point for at 0 s are set back.
        const std::vector<MP_DATA> startValues = ParameterValues(adapter.Get());
        // The loop stops after the first failed run, and status then carries 4 out of the block.
        for (int run = 0; run < options.repeat && status == 0; ++run) {
            if (run > 0) {
                RestoreParameterValues(adapter.Get(), startValues);
            }
            const auto begin = std::chrono::steady_clock::now();
            hr = session.RunOnce(output.samples);
            // Only the time spent in RunOnce is summed; restoring parameters between runs is not
            // counted.
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (FAILED(hr)) {
                std::fprintf(stderr, "plexgraph: streaming failed (0x%08lX)\n",
                             static_cast<unsigned long>(hr));
                status = 4;
            }
        }
    }
    if (status != 0) {
        return status;
    }
    if (!plex::wav::WriteWav(options.output, output, error)) {
        std::fprintf(stderr, "plexgraph: %s\n", error.c_str());
        return 5;
    }
    if (!options.saveState.empty()) {
        if (const int saved = SaveState(adapter.Get(), options.saveState); saved != 0) {
            return saved;
        }
    }
    if (!options.quiet) {
        // Throughput counts every run. For example, 48000 frames repeated 10 times in 2 s gives
        // 240000 frames/s. Zero elapsed time prints 0 instead of dividing.
        const double frames = static_cast<double>(input.Frames()) * options.repeat;
        std::printf("frames %lld  runs %d  seconds %.3f  frames/s %.0f\n",
                    static_cast<long long>(input.Frames()), options.repeat, seconds,
                    seconds > 0.0 ? frames / seconds : 0.0);
    }
    return 0;
}

}  // namespace

// A parse error prints the reason and the usage, then exits with 1. --help exits with 0 before COM
// starts. The property frame runs in a single-threaded apartment and every other mode in a
// multithreaded one. The apartment stays open for all of Run.
int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "plexgraph: %s\n\n%s", error.c_str(), kUsage);
        return 1;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    plex::dshow::ComApartment com(options.page ? plex::dshow::Apartment::SingleThreaded
                                               : plex::dshow::Apartment::MultiThreaded);
    if (!com.Ok()) {
        std::fprintf(stderr, "plexgraph: COM could not be initialised\n");
        return 4;
    }
    return Run(options);
}
