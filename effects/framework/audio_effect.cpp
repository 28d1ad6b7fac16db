/*
 * Implements the base effect class on which the suite's effects are built. The AEffect record
 * handed to the host is a member of the object and points, through free trampoline functions, back
 * to it, so every host call lands in a virtual method an effect can override. The dispatcher turns
 * opcodes into those calls, checking ranges and null buffers first, while callHost sends requests
 * the other way through the stored host callback. Text helpers format values into the 8-character
 * fields hosts show, with family-dependent rounding and a fixed over-range text.
 */
#include "audio_effect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "text_format.h"

namespace {

// Default ID placed in the record by the constructor; an effect replaces it through setUniqueID.
constexpr std::int32_t kDefaultUniqueId = vst::kFamily == vst::Family::first ? 0x66456F4E : 0x4E6F4566;

// Trampolines: the record's function pointers lead here, and each calls the object behind it.
VstIntPtr dispatcherTrampoline(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                               void* ptr, float opt)
{
    // A null record, or one whose object is null, answers 0 to every opcode without calling
    // anything.
    if (effect == nullptr || effect->object == nullptr) {
        return 0;
    }
    auto* object = static_cast<AudioEffect*>(effect->object);
    // On effClose the effect first runs close() through its dispatcher, then is deleted. The
    // record lives inside the object, so the host's AEffect pointer must not be used after this
    // returns 1.
    if (opcode == effClose) {
        object->dispatcher(opcode, index, value, ptr, opt);
        delete object;
        return 1;
    }
    return object->dispatcher(opcode, index, value, ptr, opt);
}

void processTrampoline(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames)
{
    // Without an object nothing is processed and the output buffers are left as they are.
    if (effect != nullptr && effect->object != nullptr) {
        static_cast<AudioEffect*>(effect->object)->process(inputs, outputs, sampleFrames);
    }
}

void processReplacingTrampoline(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames)
{
    if (effect != nullptr && effect->object != nullptr) {
        static_cast<AudioEffect*>(effect->object)->processReplacing(inputs, outputs, sampleFrames);
    }
}

void setParameterTrampoline(AEffect* effect, std::int32_t index, float value)
{
    if (effect != nullptr && effect->object != nullptr) {
        static_cast<AudioEffect*>(effect->object)->setParameter(index, value);
    }
}

float getParameterTrampoline(AEffect* effect, std::int32_t index)
{
    // Without an object every parameter reads as 0.
    if (effect == nullptr || effect->object == nullptr) {
        return 0.0F;
    }
    return static_cast<AudioEffect*>(effect->object)->getParameter(index);
}

// Over-range text of 8 characters; it is copied with a length of 9, one more than its visible
// characters.
constexpr char kHuge[] = " Huge!  ";

}  // namespace

std::int32_t AEffEditor::getRect(ERect** rect)
{
    // The base editor has no rectangle: the host's pointer is set to null and 0 returned.
    if (rect != nullptr) {
        *rect = nullptr;
    }
    return 0;
}

std::int32_t AEffEditor::open(void* parent)
{
    parentWindow = parent;
    return 0;
}

void AEffEditor::idle()
{
    // postUpdate only sets the flag, so several requests between two idle calls produce a single
    // update, run on the idle call.
    if (updatePending != 0) {
        updatePending = 0;
        update();
    }
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams)
    : sampleRate(44100.0F), editor(nullptr), audioMaster(audioMaster), numPrograms(numPrograms),
      numParams(numParams), currentProgram(0), blockSize(1024), effectRecord{}
{
    // Zeroing the whole record first leaves every field not set below, flags included, at 0.
    std::memset(&effectRecord, 0, sizeof effectRecord);
    effectRecord.magic = kEffectMagic;
    effectRecord.dispatcher = dispatcherTrampoline;
    effectRecord.process = processTrampoline;
    effectRecord.setParameter = setParameterTrampoline;
    effectRecord.getParameter = getParameterTrampoline;
    effectRecord.numPrograms = numPrograms;
    effectRecord.numParams = numParams;
    effectRecord.numInputs = 1;
    effectRecord.numOutputs = 2;
    effectRecord.ioRatio = 1.0F;
    // object is how each trampoline finds this instance.
    effectRecord.object = this;
    effectRecord.uniqueID = kDefaultUniqueId;
    effectRecord.version = 1;
    effectRecord.processReplacing = processReplacingTrampoline;
}

AudioEffect::~AudioEffect()
{
    // The effect owns its editor and deletes it with itself.
    delete editor;
}

void AudioEffect::setParameter(std::int32_t /*index*/, float /*value*/) {}

float AudioEffect::getParameter(std::int32_t /*index*/)
{
    return 0.0F;
}

void AudioEffect::setParameterAutomated(std::int32_t index, float value)
{
    // The effect's value changes before the host is told through audioMasterAutomate, so a host
    // that reads the parameter back sees the new value.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, value);
}

void AudioEffect::processReplacing(float** /*inputs*/, float** /*outputs*/, std::int32_t /*sampleFrames*/) {}

VstIntPtr AudioEffect::dispatcher(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                                  float opt)
{
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // Program numbers outside 0..numPrograms-1 are ignored, leaving the current program as it
        // was.
        if (value >= 0 && value < numPrograms) {
            setProgram(static_cast<std::int32_t>(value));
        }
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr != nullptr) {  // a host without a name changes nothing
            setProgramName(static_cast<char*>(ptr));
        }
        return 0;
    case effGetProgramName:
        // ptr goes through unchecked; the base getters write nothing when it is null.
        getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effGetVu:
        // The VU level is scaled by 32767 and brought into the int32 range; getVu of 0.5 gives
        // 16383.5 before that step.
        return vst::truncateToRange(static_cast<double>(getVu()) * 32767.0, INT32_MIN, INT32_MAX);
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<std::int32_t>(value));
        return 0;
    case effMainsChanged:
        // 0 suspends the effect; any other value resumes it.
        if (value == 0) {
            suspend();
        } else {
            resume();
        }
        return 0;
    case effEditGetRect:
        // Without an editor every editor opcode answers 0.
        return editor != nullptr ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen:
        return editor != nullptr ? editor->open(ptr) : 0;
    case effEditClose:
        if (editor != nullptr) {
            editor->close();
        }
        return 0;
    case effEditIdle:
        if (editor != nullptr) {
            editor->idle();
        }
        return 0;
    case effIdentify:
        return kEffectIdentify;
#if KS_FAMILY == 1
    case effGetChunk:
        // Chunk opcodes exist only in family 1; a nonzero index asks for the current program only.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        return setChunk(ptr, static_cast<std::int32_t>(value), index != 0);
#endif
    // The extension opcodes current hosts ask (every other one from effProcessEvents up answers 0).
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
        // A null buffer answers 0 without calling the effect.
        return ptr != nullptr &&
                       getProgramNameIndexed(static_cast<std::int32_t>(value), index, static_cast<char*>(ptr))
                   ? 1
                   : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetVendorString:
        return ptr != nullptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return ptr != nullptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        // A null query string answers unknown rather than being compared.
        return ptr != nullptr ? canDo(static_cast<const char*>(ptr)) : kCanDoUnknown;
    case effGetParameterProperties:
        return parameterProperties(index, ptr);
    case effGetVstVersion:
        return getVstVersion();
    default:
        return 0;
    }
}

VstIntPtr AudioEffect::parameterProperties(std::int32_t index, void* ptr)
{
    // Null records and indices outside 0..numParams-1 answer 0 and leave the host's record
    // untouched.
    if (ptr == nullptr || index < 0 || index >= numParams) {
        return 0;
    }
    // Filled in a record of its own, so that the host's record is written only with an answer.
    VstParameterProperties properties{};
    if (!getParameterProperties(index, &properties)) {
        return 0;
    }
    // An empty label is filled with the parameter's name.
    if (properties.label[0] == '\0') {
        getParameterName(index, properties.label);  // the name the host shows without properties
    }
    std::memcpy(ptr, &properties, sizeof properties);
    return 1;
}

bool AudioEffect::getProgramNameIndexed(std::int32_t /*category*/, std::int32_t /*index*/, char* /*text*/)
{
    return false;
}

bool AudioEffect::canParameterBeAutomated(std::int32_t index)
{
    // Every index in range is automatable unless an effect overrides this.
    return index >= 0 && index < numParams;
}

bool AudioEffect::getParameterProperties(std::int32_t /*index*/, VstParameterProperties* /*properties*/)
{
    return false;
}

VstPlugCategory AudioEffect::getPlugCategory()
{
    return kPlugCategEffect;
}

bool AudioEffect::getVendorString(char* text)
{
    // Vendor name chosen by family, cut to kVstMaxVendorStringLength.
    vst::copyText(text, vst::kFamily == vst::Family::first ? "Kestrin" : "Quorvex",
                  kVstMaxVendorStringLength);
    return true;
}

bool AudioEffect::getProductString(char* /*text*/)
{
    return false;
}

std::int32_t AudioEffect::getVendorVersion()
{
    // The record's version, 1 unless an effect changes it.
    return effectRecord.version;
}

std::int32_t AudioEffect::canDo(const char* text)
{
    // Every effect of the suite is an insert or send effect on two channels that takes no events,
    // sends none, needs no time information and has no bypass or offline mode of its own.
    static constexpr const char* kYes[] = {"plugAsChannelInsert", "plugAsSend", "2in2out"};
    static constexpr const char* kNo[] = {
        "sendVstEvents",      "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
        "receiveVstTimeInfo", "midiProgramNames", "offline",          "bypass",
        "noRealTime"};
    // Exact, case-sensitive comparison; the dispatcher has already ruled out a null text.
    for (const char* yes : kYes) {
        if (std::strcmp(text, yes) == 0) {
            return kCanDoYes;
        }
    }
    for (const char* no : kNo) {
        if (std::strcmp(text, no) == 0) {
            return kCanDoNo;
        }
    }
    return kCanDoUnknown;
}

std::int32_t AudioEffect::getVstVersion()
{
    return vst::kVstVersion;
}

void AudioEffect::setProgramName(char* name)
{
    if (name != nullptr) {
        *name = '\0';
    }
}

void AudioEffect::getProgramName(char* name)
{
    if (name != nullptr) {
        *name = '\0';
    }
}

void AudioEffect::getParameterLabel(std::int32_t /*index*/, char* label)
{
    if (label != nullptr) {
        *label = '\0';
    }
}

void AudioEffect::getParameterDisplay(std::int32_t /*index*/, char* text)
{
    if (text != nullptr) {
        *text = '\0';
    }
}

void AudioEffect::getParameterName(std::int32_t /*index*/, char* text)
{
    if (text != nullptr) {
        *text = '\0';
    }
}

#if KS_FAMILY == 1
std::int32_t AudioEffect::getChunk(void** /*data*/, bool /*currentProgramOnly*/)
{
    return 0;
}

std::int32_t AudioEffect::setChunk(void* /*data*/, std::int32_t /*byteSize*/, bool /*currentProgramOnly*/)
{
    return 0;
}
#endif

void AudioEffect::setFlag(std::int32_t bit, bool state)
{
    if (state) {
        // Sets or clears only the given bits of the record's flags.
        effectRecord.flags |= bit;
    } else {
        effectRecord.flags &= ~bit;
    }
}

VstIntPtr AudioEffect::callHost(std::int32_t opcode, std::int32_t index, VstIntPtr value, float opt)
{
    // Without a host callback every request answers 0; ptr is always passed as null.
    return audioMaster != nullptr ? audioMaster(&effectRecord, opcode, index, value, nullptr, opt) : 0;
}

void AudioEffect::setSampleRate(float rate)
{
    sampleRate = rate;
}

void AudioEffect::setBlockSize(std::int32_t size)
{
    blockSize = size;
}

void AudioEffect::suspend() {}

void AudioEffect::resume() {}

void AudioEffect::setUniqueID(std::int32_t id)
{
    effectRecord.uniqueID = id;
}

void AudioEffect::setNumInputs(std::int32_t n)
{
    effectRecord.numInputs = n;
}

void AudioEffect::setNumOutputs(std::int32_t n)
{
    effectRecord.numOutputs = n;
}

void AudioEffect::hasVu(bool state)
{
    setFlag(effFlagsHasVu, state);
}

void AudioEffect::hasClip(bool state)
{
    setFlag(effFlagsHasClip, state);
}

void AudioEffect::canMono(bool state)
{
    setFlag(effFlagsCanMono, state);
}

void AudioEffect::canProcessReplacing(bool state)
{
    setFlag(effFlagsCanReplacing, state);
}

#if KS_FAMILY == 1
void AudioEffect::programsAreChunks(bool state)
{
    setFlag(effFlagsProgramChunks, state);
}
#endif

void AudioEffect::setRealtimeQualities(std::int32_t n)
{
    effectRecord.realQualities = n;
}

void AudioEffect::setOfflineQualities(std::int32_t n)
{
    effectRecord.offQualities = n;
}

void AudioEffect::setInitialDelay(std::int32_t samples)
{
    effectRecord.initialDelay = samples;
}

float AudioEffect::getSampleRate()
{
    return sampleRate;
}

std::int32_t AudioEffect::getBlockSize()
{
    return blockSize;
}

std::int32_t AudioEffect::getMasterVersion()
{
    const auto version = static_cast<std::int32_t>(callHost(audioMasterVersion, 0, 0, 0.0F));
    // No host, or a host answering 0, is reported as version 1.
    return version != 0 ? version : 1;
}

std::int32_t AudioEffect::getCurrentUniqueId()
{
    return static_cast<std::int32_t>(callHost(audioMasterCurrentId, 0, 0, 0.0F));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle, 0, 0, 0.0F);
}

bool AudioEffect::isInputConnected(std::int32_t input)
{
    // A host answer of 0 counts as connected; value 0 asks about an input, 1 about an output.
    return callHost(audioMasterPinConnected, input, 0, 0.0F) == 0;
}

bool AudioEffect::isOutputConnected(std::int32_t output)
{
    return callHost(audioMasterPinConnected, output, 1, 0.0F) == 0;
}

void AudioEffect::dB2string(float value, char* text)
{
    if (value > 0.0F) {
        // For 0.5: 20 × log10(0.5) = -6.0206 dB.
        double dB = 20.0 * std::log10(static_cast<double>(value));
        if (vst::kFamily == vst::Family::second) {
            // Truncation toward zero in tenths: -6.0206 becomes -6.0.
            dB = std::trunc(dB * 10.0) * 0.1;  // whole tenths of a dB
        }
        float2string(static_cast<float>(dB), text);
    } else {
        // Zero and negative levels have no logarithm and get a fixed 8-character text instead of a
        // number.
        vst::copyText(text, vst::kFamily == vst::Family::first ? "  -oo   " : "   -\xB0   ", 9);
    }
}

void AudioEffect::Hz2string(float samples, char* text)
{
    // A period in samples becomes a frequency: 100 samples at 44100 Hz give 441. Zero samples give
    // 0 instead of dividing by zero.
    float2string(samples == 0.0F ? 0.0F : getSampleRate() / samples, text);
}

void AudioEffect::ms2string(float samples, char* text)
{
    // 441 samples at 44100 Hz give 10 ms.
    float2string(static_cast<float>(samples * 1000.0 / getSampleRate()), text);
}

void AudioEffect::float2string(float value, char* text)
{
    if (text == nullptr) {
        return;
    }
    double v = value;
    bool negative = false;
    // count tracks the characters written so far, the minus sign included; the field holds 8.
    int count = 0;
    if (v < 0.0) {
        v = -v;
        negative = true;
        count = 1;
    }
    // Values whose integer part does not fit the 8 characters (7 digits and the point, or 6 after a
    // minus sign) are shown as over range rather than with their leading digits dropped.
    const double limit = negative ? 999999.0 : 9999999.0;
    // 12345678 has an 8-digit integer part and so gets the over-range text.
    if (!(std::floor(v) <= limit)) {  // also catches NaN
        vst::copyText(text, kHuge, 9);
        return;
    }

    // Integer digits are written backward from the end of scratch, after the point and terminator
    // placed there first.
    char scratch[32];
    char* p = scratch + sizeof scratch - 1;
    *p = '\0';
    *--p = '.';
    ++count;
    double integ = std::floor(v);
    do {
        const int digit = static_cast<int>(std::fmod(integ, 10.0));
        *--p = static_cast<char>('0' + digit);
        // Multiplying by 0.1 is not exact in binary, so the two families can round the digits of
        // large values differently.
        integ = vst::kFamily == vst::Family::first ? integ / 10.0 : integ * 0.1;
        ++count;
    } while (integ >= 1.0 && count < 8);
    if (negative) {
        *--p = '-';
    }
    std::strcpy(text, p);

    // Remaining places take fraction digits. For 3.25 the text so far is "3." (count 2), so six
    // digits are built from 0.25 × 10^6 = 250000, right to left.
    if (count < 8) {
        char fraction[16];
        char* f = fraction + sizeof fraction - 1;
        *f = '\0';
        double m = std::fmod(v, 1.0) * std::pow(10.0, 8 - count);
        while (count < 8) {
            // Once m reaches 0, the remaining places are filled with zeros.
            if (m > 0.0) {
                *--f = static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0)));
                m *= 0.1;
            } else {
                *--f = '0';
            }
            ++count;
        }
        std::strcat(text, f);
    }
}

void AudioEffect::long2string(std::int32_t value, char* text)
{
    if (text == nullptr) {
        return;
    }
    // "%7d" of a value below -9999999 would need 9 characters; such values are over range too.
    if (value >= 100000000 || value < -9999999) {
        vst::copyText(text, kHuge, 9);
        return;
    }
    char scratch[16];
    // "%7d" pads to at least 7 characters: 42 becomes "     42".
    std::snprintf(scratch, sizeof scratch, "%7d", static_cast<int>(value));
    vst::copyText(text, scratch, 9);
}
