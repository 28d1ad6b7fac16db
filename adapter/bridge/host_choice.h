// Which VstHost a filter gets for its entry: one that runs the effect in this process, or a
// BridgedVstHost whose effect runs in a helper process, when the entry asks for isolation.
#pragma once

#include <memory>
#include <string>

#include "plugin_config.h"
#include "vst_host.h"

namespace plex::bridge {

// The helper program beside the module holding this code (the adapter), whose path is modulePath.
std::string HelperBeside(const char* modulePath);

std::unique_ptr<VstHost> MakeHost(VstHostOwner* owner, const PluginConfig& config);

}  // namespace plex::bridge
