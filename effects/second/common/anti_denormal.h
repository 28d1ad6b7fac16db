// antiDenormal: a tiny offset added to every input sample of the recursive stages (and the start
// value of the echo filters), so that their values settle at a normal number instead of decaying
// into denormals, which many processors handle very slowly.
#pragma once

constexpr double antiDenormal = 1.0e-30;
