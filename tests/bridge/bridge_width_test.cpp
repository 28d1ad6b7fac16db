// An effect of the other width, laid out as the setup installs the two sets (the 32-bit adapter
// and helper in a folder, the 64-bit ones in its x64 folder): the adapter reads the effect's width
// from its headers and runs it in the helper of that width, which renders what the same effect of
// the adapter's own width renders in process and describes it and saves its state alike. Needs the
// other width's build (the helper and the fixture) and, for a 32-bit adapter, a 64-bit prefix;
// skipped without them.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>
#include <mmreg.h>

#include <string>
#include <vector>

#include "adapter_loader.h"
#include "bridge_folder.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "plugin_library.h"
#include "transform_reference.h"
#include "wave_layout.h"

namespace {

using bridgetest::HostOf;
using graphtest::WaveLayout;
using plex::dshow::ComApartment;
using plex::dshow::ComPtr;
using Bytes = std::vector<BYTE>;

constexpr bool kAdapter64 = sizeof(void*) == 8;
const WaveLayout kLayout = bridgetest::kFloatStereo;

// A throwaway install folder: the 32-bit set at its top, the 64-bit set in x64, with this width's
// adapter, the other width's helper and the other width's effect as the built-in entry's library.
class InstallFolder {
public:
    InstallFolder()
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "plexwrap_width_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA((root + "\\x64").c_str(), nullptr);
        const std::string own = kAdapter64 ? root + "\\x64" : root;
        const std::string other = kAdapter64 ? root : root + "\\x64";
        adapter = own + "\\Plexwrap.dll";
        ready = Copy(KS_PLEXWRAP, adapter) &&
                Copy(bridgetest::OtherWidthFile(KS_PLUGIN_FX_WORKING), own + "\\Halvard_Meter.dll") &&
                Copy(bridgetest::OtherWidthFile(KS_BRIDGE_HELPER), other + "\\plexwrap-bridge.exe");
    }
    ~InstallFolder()
    {
        loader.reset();
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            DeleteFileA(it->c_str());
        }
        RemoveDirectoryA((root + "\\x64").c_str());
        RemoveDirectoryA(root.c_str());
    }
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;

    HRESULT CreateFilter(ComPtr<IBaseFilter>& filter)
    {
        wchar_t wide[MAX_PATH] = {};
        MultiByteToWideChar(CP_ACP, 0, adapter.c_str(), -1, wide, MAX_PATH);
        return loader->Create(graphtest::kBuiltInFilter, wide, filter);
    }

    bool ready = false;

private:
    bool Copy(const std::string& from, const std::string& to)
    {
        files.push_back(to);
        return CopyFileA(test::nativePath(from).c_str(), to.c_str(), FALSE) != FALSE;
    }

    std::string root;
    std::string adapter;
    std::vector<std::string> files;
    std::unique_ptr<plex::graph::AdapterLoader> loader = std::make_unique<plex::graph::AdapterLoader>();
};

std::string Texts(plex::VstHost& host)
{
    std::string text = std::to_string(host.GetParameterCount()) + "/" +
                       std::to_string(host.GetProgramCount()) + "/" + std::to_string(host.UniqueId());
    for (std::int32_t i = 0; i < host.GetParameterCount(); ++i) {
        char name[256] = {};
        char display[256] = {};
        host.GetParameterName(i, name);
        host.GetParameterDisplay(i, display);
        text += std::string("|") + name + "=" + display;
    }
    for (std::int32_t i = 0; i < host.GetProgramCount(); ++i) {
        char name[256] = {};
        host.GetProgramName(i, name);
        text += std::string("|") + name;
    }
    return text;
}

TEST(OtherWidth, RunsInTheHelperOfItsWidthAsItsTwinRunsInProcess)
{
    const std::string unavailable = bridgetest::PairingUnavailable(bridgetest::Pairing::OtherWidth);
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    ComApartment com;
    InstallFolder install;
    ASSERT_TRUE(install.ready);
    ComPtr<IBaseFilter> bridged;
    ASSERT_HRESULT_SUCCEEDED(install.CreateFilter(bridged));
    ASSERT_NE(HostOf(bridged.Get()), nullptr);
    ASSERT_TRUE(HostOf(bridged.Get())->HasEffect()) << "the other width's effect loaded";
    EXPECT_EQ(bridgetest::RunningHelpers(), 1);

    bridgetest::BridgeFolder twinFolder(KS_PLUGIN_FX_WORKING);
    ComPtr<IBaseFilter> twin;
    ASSERT_HRESULT_SUCCEEDED(twinFolder.CreateFilter(graphtest::kBuiltInFilter, twin));
    EXPECT_EQ(Texts(*HostOf(bridged.Get())), Texts(*HostOf(twin.Get())));

    const Bytes signal = transformtest::MakeSignal(kLayout.SampleTag(), 2, 20000);
    const Bytes expected = bridgetest::RenderFloatStereo(twin.Get(), signal);
    ASSERT_NE(expected, signal);
    EXPECT_TRUE(bridgetest::RenderFloatStereo(bridged.Get(), signal) == expected);
    bridged.Reset();
    EXPECT_EQ(bridgetest::RunningHelpers(), 0);
}

}  // namespace
