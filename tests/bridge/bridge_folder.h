// BridgeFolder: an adapter folder (see adapter_folder.h) with the helper program beside the adapter
// and a Plexwrap.ini whose entries wrap the built-in entry's effect again: in a helper process, in
// fixed blocks in process, and in fixed blocks in a helper process. Also: the helper processes this
// test program has started and that are still running.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <string>

#include "adapter_folder.h"
#include "com_ptr.h"
#include "vst_host.h"

namespace bridgetest {

// The entries' filter classes.
inline constexpr CLSID kBridged = {
    0x6B1D2C01, 0x7A3E, 0x4F10, {0x9A, 0x51, 0x21, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr CLSID kFixed = {
    0x6B1D2C01, 0x7A3E, 0x4F10, {0x9A, 0x51, 0x21, 0x00, 0x00, 0x00, 0x00, 0x02}};
inline constexpr CLSID kFixedBridged = {
    0x6B1D2C01, 0x7A3E, 0x4F10, {0x9A, 0x51, 0x21, 0x00, 0x00, 0x00, 0x00, 0x03}};

class BridgeFolder : public graphtest::AdapterFolder {
public:
    explicit BridgeFolder(const std::string& effect);
    bool Ready() const { return ready; }

private:
    bool ready = false;
};

// The filter's VstHost, through the filter's private page link; null when there is none.
plex::VstHost* HostOf(IBaseFilter* filter);

// Runs command (a program and its arguments) and returns what it wrote to its standard output, or
// an empty text when it did not start or end within a minute.
std::string OutputOf(const std::string& command);

// How many plexwrap-bridge.exe processes started by this process are running.
int RunningHelpers();

}  // namespace bridgetest
