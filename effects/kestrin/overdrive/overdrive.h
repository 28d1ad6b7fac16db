// Overdrive (deliverable KSOverdrive): a soft-clipping waveshaper y = 1 - (1 - |x|)^(n + 1) with
// the sign of x, read from a table that is rebuilt only when the drive changes, mixed with the dry
// signal by depth and scaled by a linear volume.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio_effect.h"

struct OverdriveProgram {
    float drive = 0.0F;
    float depth = 1.0F;
    float volume = 1.0F;
    char name[24] = "Init";
};

class Overdrive : public AudioEffect {
public:
    static constexpr std::int32_t kNumPrograms = 16;
    static constexpr std::int32_t kNumParams = 3;
    static constexpr std::int32_t kUniqueId = 0x764F534B;  // "KSOv" in memory order
    static constexpr std::int32_t kTableSize = 32768;

    explicit Overdrive(audioMasterCallback audioMaster);
    ~Overdrive() override;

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
    float getVu() override;
    void suspend() override;

private:
    template <bool accumulate> void run(float** inputs, float** outputs, std::int32_t sampleFrames);
    void rebuildTable(std::int32_t amount);

    OverdriveProgram* programs;
    float* shaperTable;
    float drive;
    float depth;
    float volume;
    float vu;
    std::atomic<std::int32_t> driveAmount;
    // Set by every drive change (from any thread) and consumed by the next processing call, which
    // then reads driveAmount: a change that arrives during a rebuild sets it again, so none is lost.
    std::atomic<bool> tableDirty;
};
