/*
 * Builds adapter folders whose ini entries run the effect through a helper process, and gives the
 * tests ways to reach a filter's host, to run a program for its output and to count live helpers.
 * The constructor picks the same-width or other-width layout, copies the helper and effect files
 * into it and writes the ini that names them. PairingUnavailable tells beforehand whether the
 * other-width layout can run on this machine. Helpers and RunningHelpers find helper processes by
 * their parent and their executable name in a process snapshot.
 */
#include "bridge_folder.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <cstring>

#include "adapter_filter.h"
#include "filter_interfaces.h"
#include "pcm_source.h"
#include "plugin_library.h"
#include "system_graph.h"

namespace bridgetest {

namespace {

// The adapter has this test program's width, judged by its pointer size.
constexpr bool kAdapter64 = sizeof(void*) == 8;

// The bridged entries wrap bridged (a library path relative to the adapter) and say isolate.
std::string Ini(const std::string& bridged, const std::string& isolate)
{
    // Effect2 always names Halvard_Meter.dll in fixed blocks with no isolate line. Effect1 and
    // Effect3 take bridged and isolate, so a non-empty isolate must end in "\r\n". The three class
    // ids match kBridged, kFixed and kFixedBridged.
    return "[Effect1]\r\nName=Bridged\r\nDll=" + bridged + "\r\n" + isolate +
           "FilterClsid={6B1D2C01-7A3E-4F10-9A51-210000000001}\r\n"
           "[Effect2]\r\nName=Fixed\r\nDll=Halvard_Meter.dll\r\nFixedBlocks=1\r\n"
           "FilterClsid={6B1D2C01-7A3E-4F10-9A51-210000000002}\r\n"
           "[Effect3]\r\nName=Fixed bridged\r\nDll=" +
           bridged + "\r\nFixedBlocks=1\r\n" + isolate +
           "FilterClsid={6B1D2C01-7A3E-4F10-9A51-210000000003}\r\n";
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(test::nativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string OtherWidthFile(const std::string& file)
{
    const std::string own = KS_OWN_BUILD;
    // Swaps the KS_OWN_BUILD prefix for KS_OTHER_BUILD; a file without that prefix gives an empty
    // string.
    return file.compare(0, own.size(), own) == 0 ? KS_OTHER_BUILD + file.substr(own.size()) : std::string();
}

std::string PairingUnavailable(Pairing pairing)
{
    if (pairing == Pairing::SameWidth) {
        return {};
    }
    // The other width needs its own helper build beside this one.
    if (!Exists(OtherWidthFile(KS_BRIDGE_HELPER))) {
        return std::string("the other width's build is not there (") + KS_OTHER_BUILD + ")";
    }
    // Only a 32-bit adapter checks this: running under WOW64 shows the system can run 64-bit
    // programs, and a failed query counts as no.
    if constexpr (!kAdapter64) {
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) {
            return "this prefix runs no 64-bit programs";
        }
    }
    return {};
}

BridgeFolder::BridgeFolder(const std::string& effect, Pairing pairing)
    : AdapterFolder(effect, pairing == Pairing::OtherWidth && kAdapter64 ? "x64" : "")
{
    if (pairing == Pairing::SameWidth) {
        ready = AddFile(KS_BRIDGE_HELPER, "plexwrap-bridge.exe") &&
                WriteIni(Ini("Halvard_Meter.dll", "Isolate=1\r\n"));
        return;
    }
    // The same file name in a folder of its own, so that the effect's name is the same.
    const std::string helper = OtherWidthFile(KS_BRIDGE_HELPER);
    ready = AddFile(OtherWidthFile(effect), "other\\Halvard_Meter.dll") &&
            (kAdapter64 ? AddFileToTree(helper, "plexwrap-bridge.exe")
                        : AddFile(helper, "x64\\plexwrap-bridge.exe")) &&
            WriteIni(Ini("other\\Halvard_Meter.dll", ""));
}

std::vector<BYTE> RenderFloatStereo(IBaseFilter* adapter, const std::vector<BYTE>& signal,
                                    int framesPerSample)
{
    const WAVEFORMATEX format =
        *reinterpret_cast<const WAVEFORMATEX*>(graphtest::FormatBlock(kFloatStereo).data());
    plex::dshow::ComPtr<plex::dshow::testing::PcmSource> source;
    EXPECT_HRESULT_SUCCEEDED(
        plex::dshow::testing::PcmSource::Create(format, signal, {framesPerSample, true}, source));
    graphtest::SystemGraph graph;
    EXPECT_HRESULT_SUCCEEDED(graph.BuildFromSource(source.Get(), adapter));
    EXPECT_HRESULT_SUCCEEDED(graph.RunToEnd()) << "the graph ran to its end";
    return graph.Grabbed().Data();
}

plex::VstHost* HostOf(IBaseFilter* filter)
{
    plex::dshow::ComPtr<IFilterLink> link;
    plex::EffectCore* adapter = nullptr;
    // Any step that fails gives null: a null filter, no IFilterLink, a failed LinkPage or a null
    // core.
    if (filter == nullptr || FAILED(filter->QueryInterface(__uuidof(IFilterLink), link.OutVoid())) ||
        FAILED(link->LinkPage(nullptr, &adapter)) || adapter == nullptr) {
        return nullptr;
    }
    return adapter->Host();
}

std::string OutputOf(const std::string& command)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    char file[MAX_PATH] = {};
    GetTempFileNameA(temp, "out", 0, file);
    // The handle is inheritable, so the child writes its standard output and error into this file.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    std::string text;
    if (output != INVALID_HANDLE_VALUE) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        PROCESS_INFORMATION process = {};
        // CreateProcessA may write into its command-line buffer, so it gets a modifiable copy.
        std::string line = command;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process)) {
            // After 60 s the process is terminated.
            if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
                TerminateProcess(process.hProcess, 1);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            // The child's writes moved the file position it shares with this handle, so reading
            // starts again from the start.
            SetFilePointer(output, 0, nullptr, FILE_BEGIN);
            char buffer[4096];
            DWORD read = 0;
            while (ReadFile(output, buffer, sizeof buffer, &read, nullptr) && read > 0) {
                text.append(buffer, read);
            }
        }
        CloseHandle(output);
    }
    // The temporary file is deleted whether or not the process started.
    DeleteFileA(file);
    return text;
}

std::vector<DWORD> Helpers(DWORD parent)
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return found;
    }
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        // Only direct children of parent count, matched by executable name without regard to case.
        if (entry.th32ParentProcessID == parent && lstrcmpiA(entry.szExeFile, "plexwrap-bridge.exe") == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return found;
}

int RunningHelpers(DWORD parent)
{
    return static_cast<int>(Helpers(parent).size());
}

}  // namespace bridgetest
