/*
 * Stereo delay with two wet chains, each built from a comb stage and an echo stage, whose wet
 * outputs cross to the opposite side. Fifteen normalised parameters are kept both in params and in
 * the current program, and the left chain's six controls also set their right-chain twins. Each
 * processing call first turns params into delays and coefficients through the stages' prepare
 * calls. It then cuts the block into runs that neither pass a line's end nor exceed any line's
 * lag, so each run can be read in full before it is stored into.
 */
#include "adelay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "anti_denormal.h"
#include "block_iteration.h"
#include "parameter_value.h"
#include "text_format.h"
#include "wet_chain.h"

namespace {

// Index 0 is the input gain, 1 to 6 the left chain (or both chains), 7 to 12 the right chain, and
// 13 and 14 the dry and wet levels.
constexpr const char* kNames[ADelay::kNumParams] = {"INPUT",    "Cutting up", "Amount",     "disto",  "Delay",
                                                    "Feedback", "Freq Resp",  "Cutting up", "Amount", "disto",
                                                    "Delay",    "Feedback",   "Freq Resp",  "DRY",    "WET"};

// Parameters 1 to 6 drive both chains and carry their right-channel twin at index + 6.
constexpr std::int32_t kTwinOffset = 6;

bool drivesBothChannels(std::int32_t index)
{
    return index >= 1 && index <= 6;
}

}  // namespace

AudioEffect* createEffect(audioMasterCallback audioMaster)
{
    // If any line failed to get storage, the unique_ptr destroys the instance here and the host
    // receives null.
    auto effect = std::make_unique<ADelay>(audioMaster);
    return effect->linesReady() ? effect.release() : nullptr;
}

ADelay::ADelay(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams), programs(new ADelayProgram[kNumPrograms]), params{}
{
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    setUniqueID(kUniqueId);
    // The lines are sized after setProgram, which only stores values; nothing reads the lines
    // until processing.
    cutLeft.line.allocate(kCombLength);
    cutRight.line.allocate(kCombLength);
    echoLeft.line.allocate(kEchoLength);
    echoRight.line.allocate(kEchoLength);
}

bool ADelay::linesReady() const
{
    return cutLeft.line.hasStorage() && cutRight.line.hasStorage() && echoLeft.line.hasStorage() &&
           echoRight.line.hasStorage();
}

void ADelay::setParameter(std::int32_t index, float value)
{
    // Out-of-range indices are ignored, since they would index past params and the program's
    // values.
    if (index < 0 || index >= kNumParams) {
        return;
    }
    const float v = vst::normalisedValue(value);
    ADelayProgram& program = programs[currentProgram];
    params[index] = v;
    program.values[index] = v;
    // Moving a left-chain control moves its right-chain twin too, while indices 7 to 12 set the
    // right side alone.
    if (drivesBothChannels(index)) {
        params[index + kTwinOffset] = v;
        program.values[index + kTwinOffset] = v;
    }
    if (editor != nullptr) {
        editor->postUpdate();
    }
}

float ADelay::getParameter(std::int32_t index)
{
    return index >= 0 && index < kNumParams ? params[index] : 0.0F;
}

// The stored values are applied from a copy: setting parameters 1 to 6 overwrites their twins in
// the program, and the twins' own stored values must still be the ones that arrive.
void ADelay::setProgram(std::int32_t program)
{
    currentProgram = program;
    const ADelayProgram stored = programs[currentProgram];
    // Indices 7 to 12 come after 1 to 6, so each right-chain value arrives after its twin has been
    // overwritten, and the stored value is the one that remains.
    for (std::int32_t index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 13}) {
        setParameter(index, stored.values[index]);
    }
}

void ADelay::setProgramName(char* name)
{
    vst::copyText(programs[currentProgram].name, name, sizeof programs[currentProgram].name);
}

void ADelay::getProgramName(char* name)
{
    vst::copyText(name, programs[currentProgram].name, sizeof programs[currentProgram].name);
}

bool ADelay::getProgramNameIndexed(std::int32_t /*category*/, std::int32_t index, char* text)
{
    if (index < 0 || index >= kNumPrograms) {
        return false;
    }
    vst::copyText(text, programs[index].name, sizeof programs[index].name);
    return true;
}

bool ADelay::getProductString(char* text)
{
    vst::copyText(text, "Caromel", kVstMaxProductStringLength);
    return true;
}

void ADelay::getParameterLabel(std::int32_t index, char* label)
{
    if (index >= 1 && index <= 6) {
        vst::copyText(label, "L and R", vst::kMaxDisplayLength);
    } else if (index >= 7 && index <= 12) {
        vst::copyText(label, "Right", vst::kMaxDisplayLength);
    }
}

void ADelay::getParameterDisplay(std::int32_t index, char* text)
{
    if (index < 0 || index >= kNumParams) {
        return;
    }
    const double v = params[index];
    switch (index) {
    case 0:
    case 13:
    case 14:
        // The gains are 4 times the value, so 0.25 shows as 100 %, which is unity.
        vst::formatDisplay(text, "%.0f %%", 400.0 * v);
        break;
    case 1:
    case 7:
        // The figure that sets the comb delay in samples, from 1 at 0.0 to 100 at 1.0.
        vst::formatDisplay(text, "%.0f %%", 99.0 * v + 1.0);
        break;
    case 3:
    case 9:
        vst::formatDisplay(text, "%.0f %%", 100.0 * v);
        break;
    case 4:
    case 10:
        // The echo delay is 43218 * v + 882 samples, which at 44100 Hz equals 980 * v + 20 ms; for
        // example 0.5 gives 22491 samples, shown as 510 ms.
        vst::formatDisplay(text, "%.0f ms", 980.0 * v + 20.0);
        break;
    default:  // Amount, Feedback, Freq Resp: the coefficient as a percentage of 0.95
        vst::formatDisplay(text, "%.0f %%", 200.0 * v - 100.0);
        break;
    }
}

void ADelay::getParameterName(std::int32_t index, char* text)
{
    if (index >= 0 && index < kNumParams) {
        vst::copyText(text, kNames[index], vst::kMaxDisplayLength);
    }
}

// The lines fall silent; cursors and the echo filters' memories stay, except a memory that a
// non-finite input has left without a number, which starts again from the anti-denormal level.
void ADelay::suspend()
{
    for (DelayLine* line : {&cutLeft.line, &cutRight.line, &echoLeft.line, &echoRight.line}) {
        line->clear();
    }
    for (EchoStage* echo : {&echoLeft, &echoRight}) {
        if (!std::isfinite(echo->respState)) {
            echo->respState = static_cast<float>(antiDenormal);
        }
    }
}

void ADelay::process(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    run<true>(inputs, outputs, sampleFrames);
}

void ADelay::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    run<false>(inputs, outputs, sampleFrames);
}

template <bool accumulate> void ADelay::run(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    const float* p = params;
    // The dry and wet gains span 0 to 4.
    const double gainDry = 4.0F * p[13];
    const double gainWet = 4.0F * p[14];
    // Echo delays span 882 to 44100 samples. The feedback and response coefficients, like the
    // comb's, map 0..1 to -0.95..0.95, so 0.5 gives 0.
    echoLeft.prepare(static_cast<std::int32_t>(43218.0F * p[4]) + 882, 1.9F * p[5] - 0.95F,
                     1.9F * p[6] - 0.95F);
    echoRight.prepare(static_cast<std::int32_t>(43218.0F * p[10]) + 882, 1.9F * p[11] - 0.95F,
                      1.9F * p[12] - 0.95F);
    // Comb delays span 1 to 100 samples; for example 99 * 0.5 + 1 = 50.5 truncates to 50.
    cutLeft.prepare(static_cast<std::int32_t>(99.0F * p[1] + 1.0F), 1.9F * p[2] - 0.95F);
    cutRight.prepare(static_cast<std::int32_t>(99.0F * p[7] + 1.0F), 1.9F * p[8] - 0.95F);
    // Collects each chain's fixed settings: the distortion factor, from 1 to 33, with its
    // reciprocal precomputed, the comb's coefficient and gain, and the echo feedback.
    const auto chain = [gainIn = 4.0F * p[0]](float disto, const CombStage& cut, const EchoStage& echo) {
        const float distortion = 32.0F * disto + 1.0F;
        return WetChain{gainIn, distortion, 1.0 / distortion, cut.coef, cut.gain, echo.feedback};
    };
    const WetChain left = chain(p[3], cutLeft, echoLeft);
    const WetChain right = chain(p[9], cutRight, echoRight);

    // The response filters' coefficients, gains and memories are copied to locals for the sample
    // loop; the memories go back to the stages at the end of the call.
    const double coefLeft = echoLeft.respCoef;
    const double coefRight = echoRight.respCoef;
    const double respGainLeft = echoLeft.respGain;
    const double respGainRight = echoRight.respGain;
    double stateLeft = echoLeft.respState;
    double stateRight = echoRight.respState;

    // The lags stay the same through the call, and so does the longest run they allow.
    const std::int32_t longestRun =
        std::min({kWetRun, second::feedbackSpan(cutLeft.line), second::feedbackSpan(cutRight.line),
                  second::feedbackSpan(echoLeft.line), second::feedbackSpan(echoRight.line)});
    // Scratch for one run per channel, filled by runWetChain: x feeds the dry mix, and w feeds
    // both the wet mix and the response filter.
    double xL[kWetRun], xR[kWetRun], wL[kWetRun], wR[kWetRun];
    for (std::int32_t done = 0; done < sampleFrames;) {
        const std::int32_t n = second::chunkLength(std::min(sampleFrames - done, longestRun), cutLeft.line,
                                                   cutRight.line, echoLeft.line, echoRight.line);
        // chunkLength gives 0 when a line has no storage; leaving the loop here keeps it from
        // spinning without progress.
        if (n <= 0) {
            break;
        }
        // runWetChain also receives the echo stage; the echo lines are stored into only after both
        // chains have run.
        runWetChain(left, inputs[0] + done, cutLeft, echoLeft, xL, wL, n);
        runWetChain(right, inputs[1] + done, cutRight, echoRight, xR, wR, n);

        // The response filters are the only recursion from sample to sample; both run side by side,
        // and each wet signal leaves on the opposite side.
        float* echoOutLeft = echoLeft.line.writePos;
        float* echoOutRight = echoRight.line.writePos;
        float* outL = outputs[0] + done;
        float* outR = outputs[1] + done;
        for (std::int32_t i = 0; i < n; ++i) {
            // One-pole filter y = a * y' + w; its output, scaled by respGain, becomes the echo
            // line's next stored sample.
            stateLeft = coefLeft * stateLeft + wL[i];
            stateRight = coefRight * stateRight + wR[i];
            echoOutLeft[i] = static_cast<float>(respGainLeft * stateLeft);
            echoOutRight[i] = static_cast<float>(respGainRight * stateRight);
            const auto l = static_cast<float>(gainDry * xL[i] + gainWet * wR[i]);
            const auto r = static_cast<float>(gainDry * xR[i] + gainWet * wL[i]);
            if constexpr (accumulate) {
                outL[i] += l;
                outR[i] += r;
            } else {
                outL[i] = l;
                outR[i] = r;
            }
        }

        // The lags stay unchanged because both cursors of every line move by the same n.
        second::advanceCursors(n, cutLeft.line, cutRight.line, echoLeft.line, echoRight.line);
        done += n;
    }
    // Kept as float between calls; suspend restarts any memory that has become non-finite.
    echoLeft.respState = static_cast<float>(stateLeft);
    echoRight.respState = static_cast<float>(stateRight);
}
