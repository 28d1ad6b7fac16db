/*
 * Overdrive: a stereo waveshaper whose curve is read from a table of 32768 values that
 * rebuildTable fills from the drive amount. setParameter turns drive into an exponent from 0 to 99
 * and marks the table dirty. The next process or processReplacing call rebuilds the table before
 * shaping, so the table is built inside the processing call. Each channel blends the shaped and
 * dry input by depth and scales the result by volume. Separate loops handle depth 0, depth 1 and
 * every value between, and they take four samples at a time where SSE2 is available.
 */
#include "overdrive.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parameter_value.h"
#include "text_format.h"

// The factory the shared entry point calls with the host callback.
AudioEffect* createEffect(audioMasterCallback audioMaster)
{
    return new Overdrive(audioMaster);
}

// tableDirty starts true, so the first processing call fills the table that new[] leaves without
// values.
Overdrive::Overdrive(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams), programs(new OverdriveProgram[kNumPrograms]),
      shaperTable(new float[kTableSize]), drive(0.0F), depth(0.0F), volume(0.0F), vu(0.0F), driveAmount(0),
      tableDirty(true)
{
    // Pushes program 0's stored values through setParameter, which sets drive, depth, volume and
    // driveAmount.
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    setUniqueID(kUniqueId);
    hasVu(true);
    canProcessReplacing(true);
}

Overdrive::~Overdrive()
{
    delete[] shaperTable;
    delete[] programs;
}

void Overdrive::setParameter(std::int32_t index, float value)
{
    value = vst::normalisedValue(value);  // whatever the host sends
    OverdriveProgram& program = programs[currentProgram];
    switch (index) {
    case 0:
        drive = value;
        // Drive is squared, so the amount rises slowly at first. For example, 0.5 gives 0.25 *
        // 99.9999 = 24.99997, truncated to 24, and 1.0 gives 99.9999, truncated to 99.
        driveAmount.store(vst::truncateToRange(static_cast<double>(value) * value * 0.999999 * 100.0, 0, 99),
                          std::memory_order_relaxed);
        program.drive = value;
        // The release store pairs with the exchange in run, so a run that sees the flag also sees
        // the driveAmount stored just before it.
        tableDirty.store(true, std::memory_order_release);
        break;
    // Depth and volume need no table work; run reads them at the start of each block.
    case 1:
        program.depth = value;
        depth = value;
        break;
    case 2:
        program.volume = value;
        volume = value;
        break;
    default:
        break;
    }
    if (editor != nullptr) {
        editor->postUpdate();
    }
}

float Overdrive::getParameter(std::int32_t index)
{
    switch (index) {
    case 0:
        return drive;
    case 1:
        return depth;
    case 2:
        return volume;
    default:
        return 0.0F;
    }
}

// Each setParameter call writes its value back into the same program, and the drive call marks the
// table for rebuilding.
void Overdrive::setProgram(std::int32_t program)
{
    currentProgram = program;
    const OverdriveProgram& p = programs[currentProgram];
    setParameter(0, p.drive);
    setParameter(1, p.depth);
    setParameter(2, p.volume);
}

void Overdrive::setProgramName(char* name)
{
    vst::copyText(programs[currentProgram].name, name, sizeof programs[currentProgram].name);
}

void Overdrive::getProgramName(char* name)
{
    vst::copyText(name, programs[currentProgram].name, sizeof programs[currentProgram].name);
}

// The category is ignored; an index outside the program list is refused.
bool Overdrive::getProgramNameIndexed(std::int32_t /*category*/, std::int32_t index, char* text)
{
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    vst::copyText(text, programs[index].name, sizeof programs[index].name);
    return true;
}

bool Overdrive::getProductString(char* text)
{
    vst::copyText(text, "KSOverdrive", kVstMaxProductStringLength);
    return true;
}

void Overdrive::getParameterName(std::int32_t index, char* text)
{
    constexpr const char* kNames[kNumParams] = {"Drive    ", "Depth    ", "Volume   "};
    if (index >= 0 && index < kNumParams) {
        vst::copyText(text, kNames[index], vst::kMaxDisplayLength);
    }
}

void Overdrive::getParameterLabel(std::int32_t index, char* label)
{
    constexpr const char* kLabels[kNumParams] = {"         ", "         ", "dB       "};
    if (index >= 0 && index < kNumParams) {
        vst::copyText(label, kLabels[index], vst::kMaxDisplayLength);
    }
}

void Overdrive::getParameterDisplay(std::int32_t index, char* text)
{
    switch (index) {
    case 0:
        // Shows the integer exponent, not the raw value: drive 0.5 shows " 24".
        vst::formatDisplay(text, "%3i", driveAmount.load(std::memory_order_relaxed));
        break;
    case 1:
        // Depth 0.25 shows "25.00%".
        vst::formatDisplay(text, "%3.2f%%", static_cast<double>(depth) * 100.0);
        break;
    case 2:
        // Volume is a linear gain shown in decibels: 0.5 gives -6.021 dB, and 0.0, which has no
        // logarithm, shows -Inf.
        if (volume > 0.0F) {
            vst::formatDisplay(text, "%.3f dB", 20.0 * std::log10(static_cast<double>(volume)));
        } else {
            vst::copyText(text, "   -Inf  ", vst::kMaxDisplayLength);
        }
        break;
    default:
        break;
    }
}

// Hands back the stored level and resets it to 0.0.
float Overdrive::getVu()
{
    const float level = vu;
    vu = 0.0F;
    return level;
}

void Overdrive::suspend()
{
    // The first processing call after the pause rebuilds the table from the current driveAmount.
    tableDirty.store(true, std::memory_order_release);
}

// The curve (1 - x)^(n + 1) for x from 1/32768 to 1, as 128 straight segments of 256 entries; each
// segment restarts from the exact curve value so that rounding does not build up.
void Overdrive::rebuildTable(std::int32_t amount)
{
    float prev = 1.0F;
    // Entry i*256+j lies j+1 steps into segment i, so entry k stands for x = (k+1)/32768, and the
    // last entry ends near (1 - 1)^(n+1) = 0.
    for (int i = 0; i < 128; ++i) {
        // With amount 0 the curve is 1 - x, each step is 1/32768, and table[k] is about 1 -
        // (k+1)/32768.
        const auto next = static_cast<float>(std::pow(1.0 - (i + 1) / 128.0, amount + 1));
        const auto step = static_cast<float>((prev - next) * (1.0F / 256.0F));
        for (int j = 0; j < 256; ++j) {
            prev -= step;
            shaperTable[i * 256 + j] = prev;
        }
        prev = next;
    }
}

void Overdrive::process(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    // process adds into the host's buffers, while processReplacing overwrites them.
    run<true>(inputs, outputs, sampleFrames);
}

void Overdrive::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    run<false>(inputs, outputs, sampleFrames);
}

namespace {

// sign(x) * (1 - table[|x| * 32767]), with |x| limited to 1 so that the index stays in the table
// for every input, infinities and NaN included. -0.0 takes the positive branch.
inline float shape(const float* table, float x)
{
    const float absolute = std::fabs(x);
    const float magnitude = absolute <= 1.0F ? absolute : 1.0F;
    // With amount 0, shape(0.5) = 1 - table[16383], which is about 0.5; larger amounts shrink the
    // table values and push small inputs toward 1.
    const auto index = static_cast<std::int32_t>(static_cast<double>(magnitude) * 32767.0);
    const float wet = 1.0F - table[index];
    // A NaN fails both comparisons, so it reads the last entry and takes the negative branch.
    return x >= 0.0F ? wet : -wet;
}

#if defined(__SSE2__)
// shape() for four samples: the limit and the sign in vector registers, the index computed in
// double precision as above, the four table reads one by one.
inline __m128 shape4(const float* table, __m128 x)
{
    const __m128 signBit = _mm_set1_ps(-0.0F);
    // andnot with the sign bit gives |x|, and minps returns its second operand for a NaN lane, so
    // NaN becomes 1.0 as in shape().
    const __m128 magnitude = _mm_min_ps(_mm_andnot_ps(signBit, x), _mm_set1_ps(1.0F));
    const __m128d scale = _mm_set1_pd(32767.0);
    // The two low lanes are widened and truncated here, and movehl brings the two high lanes down
    // for the second conversion; each result holds two int32 values, the second read out by a
    // 4-byte shift.
    const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(magnitude), scale));
    const __m128i high =
        _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(magnitude, magnitude)), scale));
    const __m128 looked =
        _mm_setr_ps(table[_mm_cvtsi128_si32(low)], table[_mm_cvtsi128_si32(_mm_srli_si128(low, 4))],
                    table[_mm_cvtsi128_si32(high)], table[_mm_cvtsi128_si32(_mm_srli_si128(high, 4))]);
    const __m128 wet = _mm_sub_ps(_mm_set1_ps(1.0F), looked);
    // The compare is true for x >= 0, -0.0 included, and false for negatives and NaN; only the
    // false lanes keep the sign bit, and the xor flips wet there.
    const __m128 negative = _mm_andnot_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), signBit);
    return _mm_xor_ps(wet, negative);
}
#endif

enum class Mix { dry, wet, blend };

// One channel's loop for one mix case; the three cases give the same values as the general
// formula (y * depth + x * (1 - depth)) * volume, the first two without the unused product.
template <bool accumulate, Mix mix>
void shapeChannel(const float* table, const float* in, float* out, std::int32_t frames, float volume,
                  float wetShare, float dryShare)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    // The dry case has no vector loop, so the scalar loop below handles volume * x alone.
    if constexpr (mix != Mix::dry) {
        const __m128 v = _mm_set1_ps(volume);
        const __m128 wetPart = _mm_set1_ps(wetShare);
        const __m128 dryPart = _mm_set1_ps(dryShare);
        // For example, 10 frames run 8 here and 2 in the scalar loop.
        for (; i + 4 <= frames; i += 4) {
            const __m128 x = _mm_loadu_ps(in + i);
            __m128 r;
            if constexpr (mix == Mix::wet) {
                r = _mm_mul_ps(v, shape4(table, x));
            } else {
                r = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(shape4(table, x), wetPart), _mm_mul_ps(x, dryPart)), v);
            }
            if constexpr (accumulate) {
                r = _mm_add_ps(_mm_loadu_ps(out + i), r);
            }
            _mm_storeu_ps(out + i, r);
        }
    }
#endif
    // Finishes what the vector loop left, or every frame without SSE2 or in the dry case; zero or
    // negative frame counts do nothing.
    for (; i < frames; ++i) {
        const float x = in[i];
        float r;
        if constexpr (mix == Mix::dry) {
            r = volume * x;
        } else if constexpr (mix == Mix::wet) {
            r = volume * shape(table, x);
        } else {
            r = (shape(table, x) * wetShare + x * dryShare) * volume;
        }
        if constexpr (accumulate) {
            out[i] += r;
        } else {
            out[i] = r;
        }
    }
}

}  // namespace

template <bool accumulate> void Overdrive::run(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    // Copied once per call, so the whole block uses one volume and one depth.
    const float v = volume;
    const float wetShare = depth;
    const float dryShare = 1.0F - wetShare;
    // Clearing and testing the flag in one step means a drive change arriving during the rebuild
    // sets it again and is picked up in the next block.
    if (tableDirty.exchange(false, std::memory_order_acq_rel)) {
        rebuildTable(driveAmount.load(std::memory_order_relaxed));
    }
    for (int c = 0; c < 2; ++c) {
        // Exact comparisons pick the cheaper loops at the ends of the range: depth 0 never reads
        // the table, and depth 1 skips the dry product.
        if (wetShare == 0.0F) {
            shapeChannel<accumulate, Mix::dry>(shaperTable, inputs[c], outputs[c], sampleFrames, v, wetShare,
                                               dryShare);
        } else if (wetShare == 1.0F) {
            shapeChannel<accumulate, Mix::wet>(shaperTable, inputs[c], outputs[c], sampleFrames, v, wetShare,
                                               dryShare);
        } else {
            shapeChannel<accumulate, Mix::blend>(shaperTable, inputs[c], outputs[c], sampleFrames, v,
                                                 wetShare, dryShare);
        }
    }
}
