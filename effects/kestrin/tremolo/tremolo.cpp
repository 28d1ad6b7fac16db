/*
 * Each processing call multiplies both inputs by gains that a low-frequency oscillator sets, with
 * the right channel optionally swinging opposite to the left. setParameter keeps the host's
 * normalised values and derives three working values from them: the rate in Hz, a wave-shape index
 * and a stereo mode. updateLfoIncrement turns the rate and the host's sample rate into a phase
 * step. process and processReplacing share one templated loop that reads the working values once
 * per call and evaluates the wave shape every 8 samples. The loop carries the phase into the next
 * call through lfoPhase, which suspend sets back to -1.
 */
#include "tremolo.h"

#include <cmath>

#include "parameter_steps.h"
#include "parameter_value.h"
#include "text_format.h"

namespace {

// Display texts for the seven wave shapes, indexed by waveformIndex, each padded to eight
// characters.
constexpr const char* kWaveNames[7] = {"SINE    ", "TRI     ", "SQUARE  ", "SAW UP  ",
                                       "SAW DOWN", "EXP UP  ", "EXP DOWN"};

// The LFO's value m (-1 to 1) for wave shape index at phase p in (-1, 1], with edge width a.
double waveShape(std::int32_t index, double p, double a)
{
    switch (index) {
    case 0:  // parabolic sine
        // Two parabola halves: 0 at p = -1, 1 at -0.5, 0 at 0, -1 at 0.5 and 0 again at 1; for
        // example p = 0.25 gives (0.5 - 1)^2 - 1 = -0.75.
        return p > 0.0 ? (2.0 * p - 1.0) * (2.0 * p - 1.0) - 1.0 : 1.0 - (2.0 * p + 1.0) * (2.0 * p + 1.0);
    case 1:  // triangle
        // Rises from 0 at p = -1 to 1 at -0.5, falls through 0 to -1 at 0.5, then climbs back to 0
        // at p = 1.
        if (p <= -0.5) {
            return 2.0 * p + 2.0;
        }
        return p < 0.5 ? -2.0 * p : 2.0 * p - 2.0;
    case 2: {  // square with rounded edges
        // Each edge is a parabola segment of width a, so the shape stays continuous: 0 up to 1
        // over -1 .. a - 1, held at 1 until -a, back to 0 at p = 0, down to -1 by a, held until 1
        // - a, and back to 0 at 1. The segments only fit while a is at most 0.5; run passes 0.02 *
        // rateHz, which is at most 0.4.
        if (p <= a - 1.0) {
            const double t = (p + 1.0 - a) / a;
            return 1.0 - t * t;
        }
        if (p <= -a) {
            return 1.0;
        }
        if (p <= 0.0) {
            const double t = (p + a) / a;
            return 1.0 - t * t;
        }
        if (p <= a) {
            const double t = (p - a) / a;
            return t * t - 1.0;
        }
        if (p <= 1.0 - a) {
            return -1.0;
        }
        const double t = (p - 1.0 + a) / a;
        return t * t - 1.0;
    }
    case 3: {  // rising saw
        // Parabolic ramps of width a join the linear slope p / (1 - a), which runs from -1 at p =
        // a - 1 to 1 at p = 1 - a, to the value 0 at both ends of the period.
        if (p <= a - 1.0) {
            const double t = (p + 1.0 - a) / a;
            return t * t - 1.0;
        }
        if (p <= 1.0 - a) {
            return p / (1.0 - a);
        }
        const double t = (1.0 - p - a) / a;
        return 1.0 - t * t;
    }
    case 4: {  // falling saw
        // Mirror image of the rising saw: from 0 up to 1 over the first edge, linearly down to -1,
        // then back to 0 over the last edge.
        if (p <= a - 1.0) {
            const double t = (p + 1.0 - a) / a;
            return 1.0 - t * t;
        }
        if (p <= 1.0 - a) {
            return -p / (1.0 - a);
        }
        const double t = (p - 1.0 + a) / a;
        return t * t - 1.0;
    }
    case 5:  // downward parabola
        // 1 at p = 0 and -1 at both ends of the period.
        return 1.0 - 2.0 * p * p;
    default:  // upward parabola
        // Any other index, in practice 6: the mirror of case 5, -1 at p = 0 and 1 at both ends.
        return 2.0 * p * p - 1.0;
    }
}

}  // namespace

AudioEffect* createEffect(audioMasterCallback audioMaster)
{
    return new Tremolo(audioMaster);
}

Tremolo::Tremolo(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams), programs(new TremoloProgram[kNumPrograms]),
      frequency(0.0F), waveform(0.0F), depth(0.0F), stereo(0.0F), vu(0.0F), waveformIndex(0), stereoMode(0),
      rateHz(0.0F), lfoPhase(-1.0F), lfoIncrement(0.0F)
{
    // Loads program 0 into the working values, which also derives rateHz and the LFO increment
    // before any processing call.
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    setUniqueID(kUniqueId);
    hasVu(true);
    canProcessReplacing(true);
}

Tremolo::~Tremolo()
{
    delete[] programs;
}

void Tremolo::setParameter(std::int32_t index, float value)
{
    value = vst::normalisedValue(value);  // whatever the host sends
    TremoloProgram& program = programs[currentProgram];
    switch (index) {
    case 0:
        frequency = value;
        program.frequency = value;
        // Squaring spreads the low values: the rate runs from 0.01 Hz at 0.0 to 20.0 Hz at 1.0,
        // and 0.5 gives 0.25 * 19.99 + 0.01, about 5.01 Hz.
        rateHz = static_cast<float>(static_cast<double>(value) * value * 19.99 + 0.01);
        if (!std::isfinite(rateHz)) {
            rateHz = 0.01F;  // a value that is not a number runs the LFO at its slowest
        }
        // The phase step depends on the rate, so it is recomputed with each change.
        updateLfoIncrement();
        break;
    case 1:
        depth = value;
        program.depth = value;
        break;
    case 2:
        waveform = value;
        // The 0.999 keeps the product below 7 (6.993 at 1.0), so the top value falls in the last
        // of seven equal bands rather than past it.
        waveformIndex = vst::truncateToRange(value * 0.999 * 7.0, 0, 6);
        program.waveform = value;
        break;
    case 3:
        stereo = value;
        // The same for two bands: 1.0 gives 1.998, which stays in the second band.
        stereoMode = vst::truncateToRange(value * 0.999 * 2.0, 0, 1);
        program.stereo = value;
        break;
    default:
        break;
    }
    if (editor != nullptr) {
        editor->postUpdate();
    }
}

float Tremolo::getParameter(std::int32_t index)
{
    // Returns the normalised values as stored, not the derived rate, index or mode.
    switch (index) {
    case 0:
        return frequency;
    case 1:
        return depth;
    case 2:
        return waveform;
    case 3:
        return stereo;
    default:
        return 0.0F;
    }
}

void Tremolo::setProgram(std::int32_t program)
{
    // currentProgram is set first, so each setParameter below writes its normalised value back
    // into the program being loaded.
    currentProgram = program;
    const TremoloProgram& p = programs[currentProgram];
    setParameter(0, p.frequency);
    setParameter(1, p.depth);
    setParameter(2, p.waveform);
    setParameter(3, p.stereo);
}

void Tremolo::setProgramName(char* name)
{
    vst::copyText(programs[currentProgram].name, name, sizeof programs[currentProgram].name);
}

void Tremolo::getProgramName(char* name)
{
    vst::copyText(name, programs[currentProgram].name, sizeof programs[currentProgram].name);
}

bool Tremolo::getProgramNameIndexed(std::int32_t /*category*/, std::int32_t index, char* text)
{
    // The category is ignored; indices outside the bank are refused.
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    vst::copyText(text, programs[index].name, sizeof programs[index].name);
    return true;
}

bool Tremolo::getProductString(char* text)
{
    vst::copyText(text, "KSTremolo", kVstMaxProductStringLength);
    return true;
}

bool Tremolo::getParameterProperties(std::int32_t index, VstParameterProperties* properties)
{
    switch (index) {
    case 2:
        vst::describeSteps(*properties, 7);  // 7 states
        return true;
    case 3:
        vst::describeSteps(*properties, 2);  // a switch
        return true;
    default:
        return false;  // continuous
    }
}

void Tremolo::getParameterName(std::int32_t index, char* text)
{
    constexpr const char* kNames[kNumParams] = {"Frequency", "Depth    ", "Tremolo  ", "Stereo   "};
    if (index >= 0 && index < kNumParams) {
        vst::copyText(text, kNames[index], vst::kMaxDisplayLength);
    }
}

void Tremolo::getParameterLabel(std::int32_t index, char* label)
{
    constexpr const char* kLabels[kNumParams] = {"Hz       ", "         ", "Waveform ", "Output   "};
    if (index >= 0 && index < kNumParams) {
        vst::copyText(label, kLabels[index], vst::kMaxDisplayLength);
    }
}

void Tremolo::getParameterDisplay(std::int32_t index, char* text)
{
    switch (index) {
    case 0:
        // Shows the derived rate in Hz rather than the normalised value; the default program shows
        // 4.00.
        vst::formatDisplay(text, "%2.2f", static_cast<double>(rateHz));
        break;
    case 1:
        vst::formatDisplay(text, "%3.2f%%", static_cast<double>(depth) * 100.0);
        break;
    case 2:
        // setParameter keeps waveformIndex within 0 to 6, matching the seven names.
        vst::copyText(text, kWaveNames[waveformIndex], vst::kMaxDisplayLength);
        break;
    case 3:
        vst::copyText(text, stereoMode == 0 ? "Normal  " : "Inverse ", vst::kMaxDisplayLength);
        break;
    default:
        break;
    }
}

float Tremolo::getVu()
{
    const float level = vu;
    vu = 0.0F;
    return level;
}

void Tremolo::setSampleRate(float rate)
{
    // The base class records the new rate first, because updateLfoIncrement reads it back through
    // getSampleRate.
    AudioEffect::setSampleRate(rate);
    updateLfoIncrement();
}

// The phase advance per sample for rateHz at the host's rate; one LFO period spans 2.0 of phase.
// A host rate that is not a positive number counts as 44100 Hz, and whole periods are taken out of
// an advance of a period or more (a host rate below the LFO's), so that the one wrap per sample of
// the processing keeps the phase in range whatever the host sends.
void Tremolo::updateLfoIncrement()
{
    const float hostRate = getSampleRate();
    const double rate = hostRate > 0.0F && std::isfinite(hostRate) ? hostRate : 44100.0;
    // Example: 4 Hz at 44100 Hz gives 4 / 22050, about 0.000181 per sample, so one period of 2.0
    // lasts 11025 samples, a quarter of a second.
    double increment = rateHz / (rate * 0.5);
    if (increment >= 2.0) {
        increment = std::fmod(increment, 2.0);
    }
    lfoIncrement = static_cast<float>(increment);
}

void Tremolo::suspend()
{
    // The next processing call starts the LFO at the beginning of its period, p = -1.
    lfoPhase = -1.0F;
}

void Tremolo::process(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    run<true>(inputs, outputs, sampleFrames);
}

void Tremolo::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    run<false>(inputs, outputs, sampleFrames);
}

// The LFO is evaluated at the first sample of every run of 8 samples; in between each output
// sample costs one multiplication (and an addition when accumulating).
template <bool accumulate> void Tremolo::run(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    // The working values are read once, so a parameter change made during the call only takes
    // effect on the next one; the phase lives in a local and is written back at the end.
    float phase = lfoPhase;
    const float increment = lfoIncrement;
    const float d = depth;
    const std::int32_t shape = waveformIndex;
    const bool inverse = stereoMode == 1;
    // The rounded edges of the square and saw shapes widen with the rate: 0.0002 at 0.01 Hz, 0.08
    // at 4 Hz and 0.4 at 20 Hz.
    const double edge = static_cast<float>(0.02 * rateHz);

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];

    for (std::int32_t start = 0; start < sampleFrames; start += 8) {
        const auto m = static_cast<float>(waveShape(shape, phase, edge));
        // m from -1 to 1 maps to g from -1 to 0, so the left gain 1 + g * d spans 1 - d at m = -1
        // to 1 at m = 1.
        const auto g = static_cast<float>((m - 1.0) * 0.5);
        const auto gainL = static_cast<float>(static_cast<double>(g) * d + 1.0);
        // Inverse mode mirrors the swing: 1 - d * (1 + g) is 1 - d where the left gain is 1, and 1
        // where the left gain is 1 - d. With d = 0.6 and m = 1, the left gain is 1.0 and the right
        // gain is 0.4.
        const float gainR = inverse ? static_cast<float>(1.0 - d * (1.0 + static_cast<double>(g))) : gainL;
        // The last run may be shorter: with 20 frames the runs are 0 to 8, 8 to 16 and 16 to 20.
        const std::int32_t end = sampleFrames - start < 8 ? sampleFrames : start + 8;
        for (std::int32_t i = start; i < end; ++i) {
            // The phase for the next run advances sample by sample. One subtraction is enough
            // because updateLfoIncrement keeps the step below 2.0.
            phase += increment;
            if (phase > 1.0F) {
                phase -= 2.0F;
            }
        }
        for (std::int32_t i = start; i < end; ++i) {
            // process adds onto what the outputs already hold; processReplacing overwrites them.
            if constexpr (accumulate) {
                outL[i] += inL[i] * gainL;
                outR[i] += inR[i] * gainR;
            } else {
                outL[i] = inL[i] * gainL;
                outR[i] = inR[i] * gainR;
            }
        }
    }
    // Stored so that the next call continues the waveform without a jump.
    lfoPhase = phase;
}
