// Parameter values as the effects take them: hosts send normalised values from 0.0 to 1.0; anything
// outside is limited to that range and a value that is not a number counts as 0.0, so that every
// value derived from a parameter stays within its range whatever a host sends.
#pragma once

namespace vst {

inline float normalisedValue(float value)
{
    if (!(value >= 0.0F)) {  // negative, or not a number
        return 0.0F;
    }
    return value > 1.0F ? 1.0F : value;
}

}  // namespace vst
