#include "host_choice.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "bridged_vst_host.h"

namespace plex::bridge {

namespace {

inline constexpr const char* kHelperName = "plexwrap-bridge.exe";

// The full path of the module this code is linked into.
std::string OwnModulePath()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModulePath), &module);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

}  // namespace

std::string HelperBeside(const char* modulePath)
{
    const char* slash = std::strrchr(modulePath, '\\');
    const std::string folder = slash != nullptr ? std::string(modulePath, slash + 1) : std::string();
    return folder + kHelperName;
}

std::unique_ptr<VstHost> MakeHost(VstHostOwner* owner, const PluginConfig& config)
{
    const bool fixedBlocks = config.fixedBlocks != 0;
    if (config.isolate == 0) {
        return std::make_unique<VstHost>(owner, fixedBlocks);
    }
    const auto timeout =
        static_cast<std::uint32_t>(config.replyTimeout > 0 ? config.replyTimeout : kDefaultReplyTimeout);
    return std::make_unique<BridgedVstHost>(owner, fixedBlocks, HelperBeside(OwnModulePath().c_str()),
                                            timeout);
}

}  // namespace plex::bridge
