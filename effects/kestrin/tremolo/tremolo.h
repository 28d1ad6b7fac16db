// Tremolo (deliverable KSTremolo): both channels multiplied by a gain that a low-frequency
// oscillator moves between 1 and 1 - depth, with seven wave shapes and an inverse stereo mode.
#pragma once

#include <cstdint>

#include "audio_effect.h"

// The values a program stores, all normalised from 0.0 to 1.0 as the host sends them, plus its
// name; setProgram passes each value to setParameter.
struct TremoloProgram {
    float frequency = 0.44677F;  // about 4.0 Hz
    float waveform = 0.0F;       // SINE
    float depth = 0.6F;
    float stereo = 0.0F;  // Normal
    char name[24] = "Init";
};

// Keeps the current program's normalised values alongside what setParameter derives from them, and
// the LFO state that run carries from call to call.
class Tremolo : public AudioEffect {
public:
    static constexpr std::int32_t kNumPrograms = 16;
    static constexpr std::int32_t kNumParams = 4;
    static constexpr std::int32_t kUniqueId = 0x7254534B;  // "KSTr" in memory order

    explicit Tremolo(audioMasterCallback audioMaster);
    ~Tremolo() override;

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
    void updateLfoIncrement();
    template <bool accumulate> void run(float** inputs, float** outputs, std::int32_t sampleFrames);

    // Bank of kNumPrograms programs, allocated in the constructor and deleted in the destructor.
    TremoloProgram* programs;
    float frequency;
    float waveform;
    float depth;
    float stereo;
    float vu;
    // 0 to 6, indexing the wave shapes and their display names.
    std::int32_t waveformIndex;
    // 0 for Normal, 1 for Inverse.
    std::int32_t stereoMode;
    // 0.01 to 20.0 Hz, derived from the squared frequency value.
    float rateHz;
    // Phase in (-1, 1]; one period spans 2.0, and suspend resets it to -1.
    float lfoPhase;
    // Phase step per sample, kept below 2.0.
    float lfoIncrement;
};
