// Caromel's effect (class ADelay of this deliverable): per channel an input gain, a short feedback
// comb ("Cutting up"), a hard-clipping distortion ("disto") and a long echo with a one-pole
// response filter in its loop. The wet signal of each channel leaves on the opposite output, mixed
// there with the dry signal of that output's own channel.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_effect.h"
#include "comb_stage.h"
#include "echo_stage.h"

struct ADelayProgram {
    // INPUT; Cutting up, Amount, disto, Delay, Feedback, Freq Resp (both channels); the same six for
    // the right channel; DRY; WET.
    float values[15] = {0.25F, 0.29F, 0.25F, 0.5F, 0.2F,  0.7F,  0.7F, 0.3F,
                        0.25F, 0.5F,  0.22F, 0.7F, 0.65F, 0.25F, 0.25F};
    char name[24] = "Default";
};

class ADelay : public AudioEffect {
public:
    static constexpr std::int32_t kNumPrograms = 2;
    static constexpr std::int32_t kNumParams = 15;
    static constexpr std::int32_t kUniqueId = 0x4C4D5243;  // "CRML" in memory order
    static constexpr std::int32_t kCombLength = 100;
    static constexpr std::int32_t kEchoLength = 44100;

    explicit ADelay(audioMasterCallback audioMaster);

    // False when a delay line could not get its storage; such an instance is not handed out.
    bool linesReady() const;

    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    void process(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void setProgram(std::int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text) override;
    bool getProductString(char* text) override;
    void getParameterLabel(std::int32_t index, char* label) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;
    float getVu() override { return 0.0F; }
    void suspend() override;

private:
    template <bool accumulate> void run(float** inputs, float** outputs, std::int32_t sampleFrames);

    std::unique_ptr<ADelayProgram[]> programs;
    float params[kNumParams];
    CombStage cutLeft;
    CombStage cutRight;
    EchoStage echoLeft;
    EchoStage echoRight;
};
