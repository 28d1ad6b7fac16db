/*
 * Answers each host-callback opcode. Automation, idle and time requests go to the VstHost found
 * through the effect record's resvd1. Version, current-id and pin questions are answered from
 * constants, and every other opcode returns 0.
 */
#include "host_callback.h"

#include "vst_host.h"

namespace plex {

namespace {

VstHost* HostOf(AEffect* effect)
{
    // A null effect gives no host, so each forwarding case below does nothing and still returns 0.
    return effect != nullptr ? reinterpret_cast<VstHost*>(effect->resvd1) : nullptr;
}

}  // namespace

VstIntPtr HostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                       void* /*ptr*/, float opt)
{
    switch (opcode) {
    case audioMasterAutomate:
        if (VstHost* host = HostOf(effect); host != nullptr) {
            host->OnAutomate(index, opt);
            host->MarkStateChanged();
        }
        return 0;
    case audioMasterVersion:
        return kHostVersion;
    case audioMasterCurrentId:
        return kHostCurrentId;
    case audioMasterIdle:
        if (VstHost* host = HostOf(effect); host != nullptr) {
            host->Idle();
        }
        return 0;
    case audioMasterPinConnected:
        // Pin indexes 0 and 1 answer 0; every higher index answers 1.
        return index < 2 ? 0 : 1;
    case audioMasterGetTime:
        if (VstHost* host = HostOf(effect); host != nullptr) {
            host->GetTimeInfo(static_cast<std::int32_t>(value));
        }
        return 0;
    default:
        return 0;
    }
}

}  // namespace plex
