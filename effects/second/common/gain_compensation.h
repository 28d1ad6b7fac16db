// gainCompensation: the factor that scales a one-pole recursion y = x + a * y' (or a feedback comb
// with coefficient a) back to unity gain at its resonant frequency: 1 - |a| for |a| <= 1.
#pragma once

#include <cmath>

inline double gainCompensation(double a)
{
    return 1.0 / std::sqrt(1.0 / ((1.0 - 2.0 * std::fabs(a)) + a * a));
}
