// BridgeFolder: an adapter folder (see adapter_folder.h) whose Plexwrap.ini has, besides the
// built-in entry (the effect in process), entries that run the same effect in a helper process, in
// fixed blocks in process, and in fixed blocks in a helper process. Two pairings of adapter and
// helper: the same width (the entries say Isolate=1; the helper lies beside the adapter), or the
// other width (the entries wrap the same effect built for the other width, laid out as the setup
// installs the two sets: the 32-bit set at the top, the 64-bit one in its x64 folder; the adapter
// finds the other width's helper there from the library's headers alone). Also: the helper
// processes this test program has started and that are still running.
#pragma once

#include <windows.h>

#include <mmreg.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "adapter_folder.h"
#include "com_ptr.h"
#include "vst_host.h"
#include "wave_layout.h"

namespace bridgetest {

// The entries' filter classes.
inline constexpr CLSID kBridged = {
    0x6B1D2C01, 0x7A3E, 0x4F10, {0x9A, 0x51, 0x21, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr CLSID kFixed = {
    0x6B1D2C01, 0x7A3E, 0x4F10, {0x9A, 0x51, 0x21, 0x00, 0x00, 0x00, 0x00, 0x02}};
inline constexpr CLSID kFixedBridged = {
    0x6B1D2C01, 0x7A3E, 0x4F10, {0x9A, 0x51, 0x21, 0x00, 0x00, 0x00, 0x00, 0x03}};

// Which helper the bridged entries use: one of the adapter's width, or one of the other width.
enum class Pairing { SameWidth, OtherWidth };

// Why a pairing cannot be tried here (an empty text when it can): the other width needs its build
// beside this one and, for a 32-bit adapter, a 64-bit prefix.
std::string PairingUnavailable(Pairing pairing);

// The file that the other width's build made for this build's file (empty when there is none).
std::string OtherWidthFile(const std::string& file);

class BridgeFolder : public graphtest::AdapterFolder {
public:
    explicit BridgeFolder(const std::string& effect, Pairing pairing = Pairing::SameWidth);
    bool Ready() const { return ready; }

private:
    bool ready = false;
};

// Stereo 32-bit float at 44.1 kHz: what the fault, page and width tests stream.
inline const graphtest::WaveLayout kFloatStereo = {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32};

// The bytes the sample grabber saw after signal (kFloatStereo) went through adapter, from a source
// of samples of framesPerSample frames, in a graph of the system's grabber and null renderer run
// to its end.
std::vector<BYTE> RenderFloatStereo(IBaseFilter* adapter, const std::vector<BYTE>& signal,
                                    int framesPerSample = 1024);

// The filter's VstHost, through the filter's private page link; null when there is none.
plex::VstHost* HostOf(IBaseFilter* filter);

// Runs command (a program and its arguments) and returns what it wrote to its standard output, or
// an empty text when it did not start or end within a minute.
std::string OutputOf(const std::string& command);

// The plexwrap-bridge.exe processes started by parent (this process unless told) still running,
// and how many.
std::vector<DWORD> Helpers(DWORD parent = GetCurrentProcessId());
int RunningHelpers(DWORD parent = GetCurrentProcessId());

}  // namespace bridgetest
