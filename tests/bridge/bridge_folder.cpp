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
    plex::AdapterFilter* adapter = nullptr;
    if (filter == nullptr || FAILED(filter->QueryInterface(__uuidof(IFilterLink), link.OutVoid())) ||
        FAILED(link->LinkPage(nullptr, &adapter)) || adapter == nullptr) {
        return nullptr;
    }
    return adapter->Host();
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
