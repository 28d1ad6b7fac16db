/*
 * Chooses the VstHost for an entry. The effect stays in this process unless the entry asks for
 * isolation or its library is of the other width; otherwise a BridgedVstHost is made. Its helper
 * path is derived from the path of the module holding this code, and its reply deadline comes from
 * the entry or the default.
 */
#include "host_choice.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "bridged_vst_host.h"
#include "library_width.h"

namespace plex::bridge {

namespace {

inline constexpr const char* kHelperName = "plexwrap-bridge.exe";

// The full path of the module this code is linked into.
std::string OwnModulePath()
{
    HMODULE module = nullptr;
    // Asking for the module that holds this function's own address gives the adapter library, not
    // the host executable. The unchanged reference count means nothing has to be freed afterwards.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModulePath), &module);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

// The folder of path with its final backslash; empty for a path without one.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('\\');
    // For "C:\\P\\plexwrap.dll" this gives "C:\\P\\". A path without a backslash gives an empty
    // folder, so the helper name is used bare.
    return slash != std::string::npos ? path.substr(0, slash + 1) : std::string();
}

}  // namespace

std::string HelperBeside(const char* modulePath)
{
    return FolderOf(modulePath) + kHelperName;
}

std::string HelperOfOtherWidth(const char* modulePath)
{
    const std::string folder = FolderOf(modulePath);
    if constexpr (sizeof(void*) == 8) {
        // The 64-bit set lives in the x64 folder of the 32-bit one.
        const std::string inner = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
        return FolderOf(inner) + kHelperName;
    } else {
        return folder + "x64\\" + kHelperName;
    }
}

bool OtherWidth(const char* libraryPath)
{
    const manager::LibraryKind kind = manager::ReadLibraryKind(libraryPath);
    // Any other kind (unreadable, not a library) counts as our own width, so such an effect is
    // bridged only when isolation is asked for.
    return (kind == manager::LibraryKind::Library32 || kind == manager::LibraryKind::Library64) &&
           kind != manager::kOwnWidth;
}

std::unique_ptr<VstHost> MakeHost(VstHostOwner* owner, const PluginConfig& config)
{
    const bool fixedBlocks = config.fixedBlocks != 0;
    const bool otherWidth = OtherWidth(config.dllPath);
    if (config.isolate == 0 && !otherWidth) {
        return std::make_unique<VstHost>(owner, fixedBlocks);
    }
    // A reply timeout of zero or below falls back to kDefaultReplyTimeout.
    const auto timeout =
        static_cast<std::uint32_t>(config.replyTimeout > 0 ? config.replyTimeout : kDefaultReplyTimeout);
    const std::string module = OwnModulePath();
    const std::string helper = otherWidth ? HelperOfOtherWidth(module.c_str()) : HelperBeside(module.c_str());
    return std::make_unique<BridgedVstHost>(owner, fixedBlocks, helper, timeout);
}

}  // namespace plex::bridge
