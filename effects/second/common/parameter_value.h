// Parameter values as the second family's effects keep them: hosts send normalised values from 0.0
// to 1.0; anything outside is limited to that range and a value that is not a number counts as 0.0,
// so that every delay and coefficient derived from it stays within its line and its stable range.
#pragma once

namespace second {

inline float normalisedValue(float value)
{
    if (!(value >= 0.0F)) {  // negative, or not a number
        return 0.0F;
    }
    return value > 1.0F ? 1.0F : value;
}

}  // namespace second
