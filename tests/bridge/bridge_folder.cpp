#include "bridge_folder.h"

#include <tlhelp32.h>

#include <cstring>

#include "adapter_filter.h"
#include "filter_interfaces.h"

namespace bridgetest {

namespace {

constexpr const char* kIni =
    "[Effect1]\r\nName=Bridged\r\nDll=Halvard_Meter.dll\r\nIsolate=1\r\n"
    "FilterClsid={6B1D2C01-7A3E-4F10-9A51-210000000001}\r\n"
    "[Effect2]\r\nName=Fixed\r\nDll=Halvard_Meter.dll\r\nFixedBlocks=1\r\n"
    "FilterClsid={6B1D2C01-7A3E-4F10-9A51-210000000002}\r\n"
    "[Effect3]\r\nName=Fixed bridged\r\nDll=Halvard_Meter.dll\r\nFixedBlocks=1\r\nIsolate=1\r\n"
    "FilterClsid={6B1D2C01-7A3E-4F10-9A51-210000000003}\r\n";

}  // namespace

BridgeFolder::BridgeFolder(const std::string& effect) : AdapterFolder(effect)
{
    ready = AddFile(KS_BRIDGE_HELPER, "plexwrap-bridge.exe") && WriteIni(kIni);
}

plex::VstHost* HostOf(IBaseFilter* filter)
{
    plex::dshow::ComPtr<IFilterLink> link;
    plex::EffectCore* adapter = nullptr;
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
        std::string line = command;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process)) {
            if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
                TerminateProcess(process.hProcess, 1);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            SetFilePointer(output, 0, nullptr, FILE_BEGIN);
            char buffer[4096];
            DWORD read = 0;
            while (ReadFile(output, buffer, sizeof buffer, &read, nullptr) && read > 0) {
                text.append(buffer, read);
            }
        }
        CloseHandle(output);
    }
    DeleteFileA(file);
    return text;
}

int RunningHelpers()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() &&
            lstrcmpiA(entry.szExeFile, "plexwrap-bridge.exe") == 0) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace bridgetest
