#include "lofi.h"

#include <cmath>

#include "parameter_steps.h"
#include "parameter_value.h"
#include "text_format.h"

namespace {

// The quantiser of one processing call: x -> q / L with q the integer nearest to x * scaleIn - 0.5
// (ties to even), L = 2^(bits - 1) - 1 the largest level.
struct Quantiser {
    explicit Quantiser(std::int32_t bits)
    {
        const auto largest = static_cast<float>(std::pow(2.0, bits - 1) - 1.0);
        scaleIn = static_cast<float>(largest - 0.00001);
        invScale = 1.0F / largest;
    }

    float operator()(float x) const
    {
        const float t = x * scaleIn;
        double r = static_cast<double>(t) - 0.5;
        // q is a 32-bit integer: far beyond full scale it stays at the extreme levels, and an input
        // that is not a number is taken as silence.
        r = r < -2147483648.0 ? -2147483648.0 : r;
        r = r > 2147483647.0 ? 2147483647.0 : r;
        r = r == r ? r : 0.0;
        // Adding and removing 1.5 * 2^52 rounds to the nearest integer, ties to even.
        constexpr double kRounder = 6755399441055744.0;
        const double q = (r + kRounder) - kRounder;
        return static_cast<float>(q) * invScale;
    }

    float scaleIn;
    float invScale;
};

}  // namespace

AudioEffect* createEffect(audioMasterCallback audioMaster)
{
    return new LoFi(audioMaster);
}

LoFi::LoFi(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams), programs(new LoFiProgram[kNumPrograms]),
      bitDepth(0.0F), rate(0.0F), interpolate(0.0F), vu(0.0F), bits(0), rateHz(0), interpolateOn(0),
      holdPhase(1.0F), holdIncrement(0.0F), held{0.0F, 0.0F}, previous{0.0F, 0.0F}, interpPosition(0.0F)
{
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    setUniqueID(kUniqueId);
    hasVu(true);
    canProcessReplacing(true);
}

LoFi::~LoFi()
{
    delete[] programs;
}

void LoFi::setParameter(std::int32_t index, float value)
{
    value = vst::normalisedValue(value);  // whatever the host sends
    LoFiProgram& program = programs[currentProgram];
    switch (index) {
    case 0:
        bitDepth = value;
        bits = vst::truncateToRange(static_cast<double>(value) * 14.0 + 2.0, 2, 16);
        program.bitDepth = value;
        break;
    case 1: {
        rate = value;
        rateHz = vst::truncateToRange(static_cast<double>(value) * 39900.0 + 100.0, 100, 40000);
        program.rate = value;
        updateHoldIncrement();
        break;
    }
    case 2:
        interpolate = value;
        interpolateOn = vst::truncateToRange(static_cast<double>(value) * 0.999 * 2.0, 0, 1);
        program.interpolate = value;
        break;
    default:
        break;
    }
    if (editor != nullptr) {
        editor->postUpdate();
    }
}

float LoFi::getParameter(std::int32_t index)
{
    switch (index) {
    case 0:
        return bitDepth;
    case 1:
        return rate;
    case 2:
        return interpolate;
    default:
        return 0.0F;
    }
}

void LoFi::setProgram(std::int32_t program)
{
    currentProgram = program;
    const LoFiProgram& p = programs[currentProgram];
    setParameter(0, p.bitDepth);
    setParameter(1, p.rate);
    setParameter(2, p.interpolate);
}

void LoFi::setProgramName(char* name)
{
    vst::copyText(programs[currentProgram].name, name, sizeof programs[currentProgram].name);
}

void LoFi::getProgramName(char* name)
{
    vst::copyText(name, programs[currentProgram].name, sizeof programs[currentProgram].name);
}

bool LoFi::getProgramNameIndexed(std::int32_t /*category*/, std::int32_t index, char* text)
{
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    vst::copyText(text, programs[index].name, sizeof programs[index].name);
    return true;
}

bool LoFi::getProductString(char* text)
{
    vst::copyText(text, "KSLoFi", kVstMaxProductStringLength);
    return true;
}

bool LoFi::getParameterProperties(std::int32_t index, VstParameterProperties* properties)
{
    switch (index) {
    case 2:
        vst::describeSteps(*properties, 2);  // a switch
        return true;
    default:
        return false;  // continuous
    }
}

void LoFi::getParameterName(std::int32_t index, char* text)
{
    constexpr const char* kNames[kNumParams] = {"Bit      ", "Rate     ", "Interpolate"};
    if (index >= 0 && index < kNumParams) {
        vst::copyText(text, kNames[index], vst::kMaxDisplayLength);
    }
}

void LoFi::getParameterLabel(std::int32_t index, char* label)
{
    constexpr const char* kLabels[kNumParams] = {"Depth    ", "Hz       ", "         "};
    if (index >= 0 && index < kNumParams) {
        vst::copyText(label, kLabels[index], vst::kMaxDisplayLength);
    }
}

void LoFi::getParameterDisplay(std::int32_t index, char* text)
{
    switch (index) {
    case 0:
        vst::formatDisplay(text, "%2i", bits);
        break;
    case 1:
        vst::formatDisplay(text, "%i", rateHz);
        break;
    case 2:
        vst::copyText(text, interpolateOn == 0 ? "No      " : "Yes     ", vst::kMaxDisplayLength);
        break;
    default:
        break;
    }
}

float LoFi::getVu()
{
    const float level = vu;
    vu = 0.0F;
    return level;
}

void LoFi::setSampleRate(float rate)
{
    AudioEffect::setSampleRate(rate);
    updateHoldIncrement();
}

// A host rate that is not a positive number would stop the captures (or make every one of them a
// nonsense): such a rate passes every sample.
void LoFi::updateHoldIncrement()
{
    const float increment = static_cast<float>(rateHz) / getSampleRate();
    holdIncrement = increment > 0.0F && std::isfinite(increment) ? increment : 1.0F;
}

void LoFi::suspend()
{
    holdPhase = 1.0F;  // the first sample after the pause is captured at once
}

void LoFi::process(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    if (interpolateOn != 0) {
        run<true, true>(inputs, outputs, sampleFrames);
    } else {
        run<true, false>(inputs, outputs, sampleFrames);
    }
}

void LoFi::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    if (interpolateOn != 0) {
        run<false, true>(inputs, outputs, sampleFrames);
    } else {
        run<false, false>(inputs, outputs, sampleFrames);
    }
}

// Between captures the step output holds the value captured at the capture before; at a capture it
// takes the value captured last, so the output runs one capture period behind the input. With
// interpolation the output moves in a straight line between those two values instead.
template <bool accumulate, bool interpolating>
void LoFi::run(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    const Quantiser quantise(bits);
    const float increment = holdIncrement;
    float phase = holdPhase;
    float position = interpPosition;
    float heldL = held[0];
    float heldR = held[1];
    float previousL = previous[0];
    float previousR = previous[1];
    float yL = heldL;
    float yR = heldR;

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (std::int32_t i = 0; i < sampleFrames; ++i) {
        phase += increment;
        if (phase >= 1.0F) {
            previousL = heldL;
            previousR = heldR;
            yL = heldL;
            yR = heldR;
            heldL = quantise(inL[i]);
            heldR = quantise(inR[i]);
            phase -= 1.0F;
            // At rates at or above the host's every sample is a capture anyway; keeping the phase
            // below 1 stops it from growing without bound, so a lower rate set later works at once.
            if (phase >= 1.0F) {
                phase -= std::floor(phase);
            }
            position = increment;
        } else if constexpr (interpolating) {
            yL = (1.0F - position) * previousL + heldL * position;
            yR = (1.0F - position) * previousR + heldR * position;
            position += increment;
        }
        if constexpr (accumulate) {
            outL[i] += yL;
            outR[i] += yR;
        } else {
            outL[i] = yL;
            outR[i] = yR;
        }
    }
    holdPhase = phase;
    interpPosition = position;
    held[0] = heldL;
    held[1] = heldR;
    previous[0] = previousL;
    previous[1] = previousR;
}
