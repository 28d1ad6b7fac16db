// One channel's wet chain from its input up to the echo's response filter: input gain (plus the
// anti-denormal offset), the "Cutting up" comb, the clipping distortion scaled back by its gain,
// and the echo's return added. Worked on a run of samples at a time (see ADelay::run).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "anti_denormal.h"
#include "comb_stage.h"
#include "echo_stage.h"

// The longest run the chain works on at once.
constexpr std::int32_t kWetRun = 128;

// The distortion clips at this level (the float 0x3F7FF972) before its gain is divided out again.
constexpr double kWetClip = static_cast<double>(0.9999F);

// What a channel's chain works with during one processing call.
struct WetChain {
    double inputGain;
    double distortion;         // 32 * disto + 1
    double inverseDistortion;  // 1 / distortion
    double combCoef;
    double combGain;
    double feedback;
};

inline double clipDistortion(double d)
{
    d = d > kWetClip ? kWetClip : d;
    return d < -kWetClip ? -kWetClip : d;
}

// For n samples (n <= kWetRun, within the comb line's feedback span so that everything the comb
// reads was written before the run, and before any cursor reaches its line's end): x receives the
// gained input, w what enters the echo filter. The comb's results go into its line once the whole
// run has been read; the cursors stay where they are.
inline void runWetChain(const WetChain& s, const float* in, CombStage& cut, const EchoStage& echo, double* x,
                        double* w, std::int32_t n)
{
    const float* combed = cut.delayed();
    const float* echoed = echo.line.readPos;
    float combOut[kWetRun];
    std::int32_t i = 0;
#if defined(__SSE2__)
    // Two samples at a time. minpd/maxpd give exactly the comparisons of clipDistortion (a value
    // that is not a number passes through), which the compiler's own vectoriser would turn into
    // masks and blends.
    const auto loadPair = [](const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    };
    const __m128d gainIn = _mm_set1_pd(s.inputGain);
    const __m128d offset = _mm_set1_pd(antiDenormal);
    const __m128d coef = _mm_set1_pd(s.combCoef);
    const __m128d drive = _mm_set1_pd(s.distortion);
    const __m128d combGain = _mm_set1_pd(s.combGain);
    const __m128d high = _mm_set1_pd(kWetClip);
    const __m128d low = _mm_set1_pd(-kWetClip);
    const __m128d inverse = _mm_set1_pd(s.inverseDistortion);
    const __m128d feedback = _mm_set1_pd(s.feedback);
    for (; i + 2 <= n; i += 2) {
        const __m128d xi = _mm_add_pd(_mm_mul_pd(gainIn, loadPair(in + i)), offset);
        const __m128d a = _mm_add_pd(xi, _mm_mul_pd(coef, loadPair(combed + i)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(combOut + i), _mm_castps_si128(_mm_cvtpd_ps(a)));
        __m128d d = _mm_mul_pd(_mm_mul_pd(drive, a), combGain);
        d = _mm_min_pd(high, d);
        d = _mm_max_pd(low, d);
        _mm_storeu_pd(x + i, xi);
        _mm_storeu_pd(w + i, _mm_add_pd(_mm_mul_pd(d, inverse), _mm_mul_pd(feedback, loadPair(echoed + i))));
    }
#endif
    for (; i < n; ++i) {
        const double xi = s.inputGain * in[i] + antiDenormal;
        const double a = xi + s.combCoef * combed[i];
        combOut[i] = static_cast<float>(a);
        x[i] = xi;
        w[i] = clipDistortion(s.distortion * a * s.combGain) * s.inverseDistortion + s.feedback * echoed[i];
    }
    cut.storeRun(combOut, n);
}
