// The suite's effects as a host sees them: where each built file is and what its record announces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst_interface.h"

namespace test {

struct EffectInfo {
    std::string name;
    std::string path;
    std::int32_t uniqueId;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t flags;
    std::string firstProgramName;
};

inline const std::vector<EffectInfo>& suiteEffects()
{
    constexpr std::int32_t kestrinFlags = effFlagsHasVu | effFlagsCanMono | effFlagsCanReplacing;
    static const std::vector<EffectInfo> effects = {
        {"KSTremolo", KS_PLUGIN_KSTREMOLO, 0x7254534B, 16, 4, kestrinFlags, "Init"},
        {"KSOverdrive", KS_PLUGIN_KSOVERDRIVE, 0x764F534B, 16, 3, kestrinFlags, "Init"},
        {"KSLoFi", KS_PLUGIN_KSLOFI, 0x464C534B, 16, 3, kestrinFlags, "Init"},
        {"Caromel", KS_PLUGIN_CAROMEL, 0x4C4D5243, 2, 15, effFlagsCanReplacing, "Default"},
        {"Vorlune", KS_PLUGIN_VORLUNE, 0x525A5453, 2, 4, effFlagsCanReplacing, "Default"},
    };
    return effects;
}

}  // namespace test
