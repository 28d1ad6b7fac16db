// Vorlune's effect (class ADelay of this deliverable): each channel through one tuned feedback comb
// scaled back to unity gain at zero frequency, which gives a voice a pitched, metallic resonance.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_effect.h"
#include "comb_stage.h"

struct ADelayProgram {
    float values[4] = {0.2F, 0.65F, 0.21F, 0.64F};  // Fx, Amount (both channels); Fx, Amount (right)
    char name[24] = "Default";
};

class ADelay : public AudioEffect {
public:
    static constexpr std::int32_t kNumPrograms = 2;
    static constexpr std::int32_t kNumParams = 4;
    static constexpr std::int32_t kUniqueId = 0x525A5453;  // "STZR" in memory order
    static constexpr std::int32_t kLineLength = 1000;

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
    CombStage combLeft;
    CombStage combRight;
};
