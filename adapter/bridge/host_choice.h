// Which VstHost a filter gets for its entry: one that runs the effect in this process, or a
// BridgedVstHost whose effect runs in a helper process, when the entry asks for isolation or the
// effect's library is of the other width (read from its headers). The helper of the adapter's own
// width is the one beside the adapter; as the setup installs the two sets (the 32-bit one in the
// install folder, the 64-bit one in its x64 folder), a 32-bit adapter finds the 64-bit helper in
// the x64 folder beside it and a 64-bit adapter the 32-bit helper in the folder above its own.
#pragma once

#include <memory>
#include <string>

#include "plugin_config.h"
#include "vst_host.h"

namespace plex::bridge {

// The helper program beside the module holding this code (the adapter), whose path is modulePath.
std::string HelperBeside(const char* modulePath);
// The helper of the other width for the adapter at modulePath.
std::string HelperOfOtherWidth(const char* modulePath);
// The library at libraryPath is a Windows library of the width this adapter does not load.
bool OtherWidth(const char* libraryPath);

std::unique_ptr<VstHost> MakeHost(VstHostOwner* owner, const PluginConfig& config);

}  // namespace plex::bridge
