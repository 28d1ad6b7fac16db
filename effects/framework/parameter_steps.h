// How an effect describes a parameter of a few evenly spaced states to a host (effGetParameterProperties).
#pragma once

#include <cstdint>

#include "vst_interface.h"

namespace vst {

// A parameter that takes `states` values 0, 1 / (states - 1), ..., 1.0, each selecting one state:
// float steps of that size, and for two states a switch. Never the integer range, which would make
// hosts send values outside 0.0 to 1.0.
inline void describeSteps(VstParameterProperties& properties, std::int32_t states)
{
    const float step = 1.0F / static_cast<float>(states - 1);
    properties.flags = kVstParameterUsesFloatStep | (states == 2 ? kVstParameterIsSwitch : 0);
    properties.stepFloat = step;
    properties.smallStepFloat = step;
    properties.largeStepFloat = step;
}

}  // namespace vst
