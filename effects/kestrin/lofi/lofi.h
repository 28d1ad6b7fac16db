// LoFi (deliverable KSLoFi): a stereo sample-rate and bit-depth reducer. A phase accumulator
// captures the input at 100 Hz to 40000 Hz, each captured sample is quantised to 2 to 16 bits, and
// the captured values come out as steps (sample and hold) or joined by straight lines.
#pragma once

#include <cstdint>

#include "audio_effect.h"

struct LoFiProgram {
    float bitDepth = 1.0F;     // 16 bits
    float rate = 1.0F;         // 40000 Hz
    float interpolate = 0.0F;  // No
    char name[24] = "Init";
};

class LoFi : public AudioEffect {
public:
    static constexpr std::int32_t kNumPrograms = 16;
    static constexpr std::int32_t kNumParams = 3;
    static constexpr std::int32_t kUniqueId = 0x464C534B;  // "KSLF" in memory order

    explicit LoFi(audioMasterCallback audioMaster);
    ~LoFi() override;

    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    void process(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void setProgram(std::int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text) override;
    bool getProductString(char* text) override;
    bool getParameterProperties(std::int32_t index, VstParameterProperties* properties) override;
    void getParameterLabel(std::int32_t index, char* label) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;
    float getVu() override;
    void setSampleRate(float rate) override;
    void suspend() override;

private:
    void updateHoldIncrement();
    template <bool accumulate, bool interpolating>
    void run(float** inputs, float** outputs, std::int32_t sampleFrames);

    LoFiProgram* programs;
    float bitDepth;
    float rate;
    float interpolate;
    float vu;
    std::int32_t bits;
    std::int32_t rateHz;
    std::int32_t interpolateOn;
    float holdPhase;
    float holdIncrement;
    float held[2];
    float previous[2];
    float interpPosition;
};
