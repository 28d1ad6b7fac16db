// AudioEffect: the base class of every effect in the suite, and AEffEditor, the base class of an
// effect's own editor window. The class comes in two variants, selected per deliverable at compile
// time by KS_FAMILY (1: the Kestrin family, 2: the second family); they differ in a few virtual
// operations, the default unique ID and the text conversions.
#pragma once

#include <cstdint>

#include "vst_interface.h"

#ifndef KS_FAMILY
#error "KS_FAMILY must be 1 or 2: each deliverable selects its framework variant"
#endif

namespace vst {

// The interface version the effects follow, answered to effGetVstVersion.
constexpr std::int32_t kVstVersion = 2400;

enum class Family { first = 1, second = 2 };
constexpr Family kFamily = static_cast<Family>(KS_FAMILY);

// Longest text (terminator included) that an effect writes into a host's buffer for a parameter
// display; longer formatted values are cut there.
constexpr int kMaxDisplayLength = 24;

}  // namespace vst

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    virtual std::int32_t getRect(ERect** rect);
    virtual std::int32_t open(void* parentWindow);
    virtual void close() {}
    virtual void idle();
    virtual void update() {}
    virtual void postUpdate() { updatePending = 1; }

protected:
    AudioEffect* effect;
    void* parentWindow = nullptr;
    std::int32_t updatePending = 0;
};

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    virtual void setParameter(std::int32_t index, float value);
    virtual float getParameter(std::int32_t index);
    virtual void setParameterAutomated(std::int32_t index, float value);
    virtual void process(float** inputs, float** outputs, std::int32_t sampleFrames) = 0;
    virtual void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames);
    virtual VstIntPtr dispatcher(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                                 float opt);
    virtual void open() {}
    virtual void close() {}
    virtual std::int32_t getProgram() { return currentProgram; }
    virtual void setProgram(std::int32_t program) { currentProgram = program; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(std::int32_t index, char* label);
    virtual void getParameterDisplay(std::int32_t index, char* text);
    virtual void getParameterName(std::int32_t index, char* text);
    virtual float getVu() { return 0.0F; }
#if KS_FAMILY == 1
    virtual std::int32_t getChunk(void** data, bool currentProgramOnly);
    virtual std::int32_t setChunk(void* data, std::int32_t byteSize, bool currentProgramOnly);
#endif
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(std::int32_t size);
    virtual void suspend();
    virtual void resume();
    virtual void setUniqueID(std::int32_t id);
    virtual void setNumInputs(std::int32_t n);
    virtual void setNumOutputs(std::int32_t n);
    virtual void hasVu(bool state);
    virtual void hasClip(bool state);
    virtual void canMono(bool state);
    virtual void canProcessReplacing(bool state);
#if KS_FAMILY == 1
    virtual void programsAreChunks(bool state);
#endif
    virtual void setRealtimeQualities(std::int32_t n);
    virtual void setOfflineQualities(std::int32_t n);
    virtual void setInitialDelay(std::int32_t samples);
    virtual float getSampleRate();
    virtual std::int32_t getBlockSize();
    virtual std::int32_t getMasterVersion();
    virtual std::int32_t getCurrentUniqueId();
    virtual void masterIdle();
    virtual bool isInputConnected(std::int32_t input);
    virtual bool isOutputConnected(std::int32_t output);
    virtual void dB2string(float value, char* text);
    virtual void Hz2string(float samples, char* text);
    virtual void ms2string(float samples, char* text);
    virtual void float2string(float value, char* text);
    virtual void long2string(std::int32_t value, char* text);

    // What current hosts ask through the extension opcodes (the dispatcher answers 0 wherever one of
    // these says false). The buffers and the record are the host's and never null here.
    virtual bool getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text);
    virtual bool canParameterBeAutomated(std::int32_t index);
    virtual bool getParameterProperties(std::int32_t index, VstParameterProperties* properties);
    virtual VstPlugCategory getPlugCategory();
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual std::int32_t getVendorVersion();
    virtual std::int32_t canDo(const char* text);
    virtual std::int32_t getVstVersion();

    AEffect* getAeffect()
    {
        return &effectRecord;
    }
    AEffEditor* getEditor()
    {
        return editor;
    }

protected:
    float sampleRate;
    AEffEditor* editor;
    audioMasterCallback audioMaster;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t currentProgram;
    std::int32_t blockSize;
    AEffect effectRecord;

private:
    void setFlag(std::int32_t bit, bool state);
    VstIntPtr parameterProperties(std::int32_t index, void* ptr);
    VstIntPtr callHost(std::int32_t opcode, std::int32_t index, VstIntPtr value, float opt);
};

// Each deliverable defines this: it constructs the deliverable's effect with the host callback.
AudioEffect* createEffect(audioMasterCallback audioMaster);
