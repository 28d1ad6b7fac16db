/*
 * Runs each stereo channel through its own feedback comb and scales the comb's output by the
 * comb's gain. setParameter writes a value both to params and to the current program, and values 0
 * and 1 also go to their right-channel twins. run reads params once per host call, prepares both
 * combs from them, and then sends the whole block through each channel in turn. process adds to
 * the host's outputs, while processReplacing overwrites them. suspend empties both lines.
 */
#include "adelay.h"

#include <algorithm>
#include <new>

#include "anti_denormal.h"
#include "block_iteration.h"
#include "parameter_value.h"
#include "text_format.h"

namespace {

// Samples handled per inner run.
constexpr std::int32_t kRun = 256;

// Parameters 0 and 1 drive both channels and carry their right-channel twin at index + 2.
constexpr std::int32_t kTwinOffset = 2;

// One channel through its comb for a whole processing call; the comb was prepared for the call.
template <bool accumulate> void combChannel(CombStage& comb, const float* in, float* out, std::int32_t frames)
{
    const double gain = comb.gain;
    double x[kRun];
    double v[kRun];
    for (std::int32_t done = 0; done < frames;) {
        // Each run is capped by kRun (the size of x and v) and by the line's chunk length and
        // feedback span, so stepRun never reads samples that this same run writes.
        const std::int32_t n = std::min(second::chunkLength(std::min(frames - done, kRun), comb.line),
                                        second::feedbackSpan(comb.line));
        // If the line allows no run at all, the loop stops instead of spinning.
        if (n <= 0) {
            break;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            // The anti-denormal offset goes in before the comb, so a silent input does not leave
            // the feedback decaying into denormal values.
            x[i] = in[done + i] + antiDenormal;
        }
        comb.stepRun(x, v, n);
        float* o = out + done;
        for (std::int32_t i = 0; i < n; ++i) {
            const auto y = static_cast<float>(gain * v[i]);
            if constexpr (accumulate) {
                o[i] += y;
            } else {
                o[i] = y;
            }
        }
        // Cursors move only after the whole run has been read and written, so the next run starts
        // n samples further on.
        second::advanceCursors(n, comb.line);
        done += n;
    }
}

}  // namespace

AudioEffect* createEffect(audioMasterCallback audioMaster)
{
    auto effect = std::make_unique<ADelay>(audioMaster);
    // An instance whose lines have no storage is destroyed here by the unique_ptr, and the host
    // receives nullptr.
    return effect->linesReady() ? effect.release() : nullptr;
}

ADelay::ADelay(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams), programs(new ADelayProgram[kNumPrograms]), params{}
{
    // Only params and the program are touched at this point, so it can run before the lines are
    // allocated.
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    setUniqueID(kUniqueId);
    combLeft.line.allocate(kLineLength);
    combRight.line.allocate(kLineLength);
}

bool ADelay::linesReady() const
{
    return combLeft.line.hasStorage() && combRight.line.hasStorage();
}

void ADelay::setParameter(std::int32_t index, float value)
{
    if (index < 0 || index >= kNumParams) {
        return;
    }
    const float v = vst::normalisedValue(value);
    ADelayProgram& program = programs[currentProgram];
    params[index] = v;
    program.values[index] = v;
    // Indices 0 and 1 control both channels, so their right-channel twins at 2 and 3 follow them.
    if (index < kTwinOffset) {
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

// The stored values are applied from a copy: setting parameters 0 and 1 overwrites their twins in
// the program, and the twins' own stored values must still be the ones that arrive.
void ADelay::setProgram(std::int32_t program)
{
    currentProgram = program;
    const ADelayProgram stored = programs[currentProgram];
    for (std::int32_t index = 0; index < kNumParams; ++index) {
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
    vst::copyText(text, "Vorlune", kVstMaxProductStringLength);
    return true;
}

void ADelay::getParameterLabel(std::int32_t index, char* label)
{
    if (index >= 0 && index < kNumParams) {
        vst::copyText(label, index < kTwinOffset ? "L and R" : "Right", vst::kMaxDisplayLength);
    }
}

void ADelay::getParameterDisplay(std::int32_t index, char* text)
{
    if (index >= 0 && index < kNumParams) {
        // A value of 0.2 shows as 99*0.2+1 = 20.8, so "21 %", and the range runs from 1 % to 100
        // %.
        vst::formatDisplay(text, "%.0f %%", 99.0 * params[index] + 1.0);
    }
}

void ADelay::getParameterName(std::int32_t index, char* text)
{
    if (index >= 0 && index < kNumParams) {
        // Even indices (0 and 2) are the comb lengths, and odd ones (1 and 3) are the feedback
        // amounts.
        vst::copyText(text, index % 2 == 0 ? "Fx" : "Amount", vst::kMaxDisplayLength);
    }
}

void ADelay::suspend()
{
    // Clearing the lines keeps old feedback from sounding when processing resumes.
    combLeft.line.clear();
    combRight.line.clear();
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
    // The delay runs from 6 to 506 samples and the feedback from 0.3 to 0.98. With the defaults
    // 0.2 and 0.65, this gives 106 samples and 0.742.
    combLeft.prepare(static_cast<std::int32_t>(500.0F * p[0] + 6.0F), 0.68F * p[1] + 0.3F);
    combRight.prepare(static_cast<std::int32_t>(500.0F * p[2] + 6.0F), 0.68F * p[3] + 0.3F);
    // The channels are independent, so left is processed completely before right.
    combChannel<accumulate>(combLeft, inputs[0], outputs[0], sampleFrames);
    combChannel<accumulate>(combRight, inputs[1], outputs[1], sampleFrames);
}
