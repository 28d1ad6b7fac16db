// A minimal VST host for tests: a host callback that answers like a real host and records what the
// effect asks, and an Instance that owns one effect created through a library's "main" and sends
// effClose when it goes away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_library.h"
#include "vst_interface.h"

namespace test {

struct HostRequest {
    std::int32_t opcode;
    std::int32_t index;
    VstIntPtr value;
    float opt;
};

// Answers of the test host; tests may change them before creating an instance.
struct HostState {
    VstIntPtr versionAnswer = 2400;
    VstIntPtr pinConnectedAnswer = 0;
    std::vector<HostRequest> requests;
};

inline HostState& hostState()
{
    static HostState state;
    return state;
}

inline VstIntPtr testHostCallback(AEffect* /*effect*/, std::int32_t opcode, std::int32_t index,
                                  VstIntPtr value, void* /*ptr*/, float opt)
{
    HostState& state = hostState();
    state.requests.push_back({opcode, index, value, opt});
    switch (opcode) {
    case audioMasterVersion:
        return state.versionAnswer;
    case audioMasterPinConnected:
        return state.pinConnectedAnswer;
    default:
        return 0;
    }
}

class Instance {
public:
    explicit Instance(const PluginLibrary& library, audioMasterCallback callback = testHostCallback)
    {
        if (EntryProc entry = library.entry(); entry != nullptr) {
            effect = entry(callback);
        }
    }
    ~Instance()
    {
        if (effect != nullptr) {
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0F);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* operator->() const { return effect; }
    AEffect* get() const { return effect; }

    VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0F) const
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    std::string text(std::int32_t opcode, std::int32_t index) const
    {
        char buffer[256] = {};
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
    std::string name(std::int32_t index) const { return text(effGetParamName, index); }
    std::string label(std::int32_t index) const { return text(effGetParamLabel, index); }
    std::string display(std::int32_t index) const { return text(effGetParamDisplay, index); }
    std::string programName() const { return text(effGetProgramName, 0); }

    void set(std::int32_t index, float value) const { effect->setParameter(effect, index, value); }
    float get(std::int32_t index) const { return effect->getParameter(effect, index); }

    // Hands a block to processReplacing (or process when accumulate is set) and returns the outputs.
    void run(std::vector<float>& inL, std::vector<float>& inR, std::vector<float>& outL,
             std::vector<float>& outR, bool accumulate = false) const
    {
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        const auto frames = static_cast<std::int32_t>(inL.size());
        if (accumulate) {
            effect->process(effect, inputs, outputs, frames);
        } else {
            effect->processReplacing(effect, inputs, outputs, frames);
        }
    }

private:
    AEffect* effect = nullptr;
};

}  // namespace test
