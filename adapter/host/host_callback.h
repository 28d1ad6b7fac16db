// The host callback every loaded effect receives: answers the effect's questions and passes its
// automation reports and idle requests to the VstHost whose pointer the record's resvd1 holds.
#pragma once

#include "vst_interface.h"

namespace plex {

// Four-character constant "TEST", first letter in the highest byte.
constexpr VstIntPtr kHostCurrentId = 0x54455354;
constexpr VstIntPtr kHostVersion = 2;

VstIntPtr HostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                       float opt);

}  // namespace plex
