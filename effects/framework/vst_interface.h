// The VST 2 plug-in interface as both sides of this suite use it: the effect record that an
// effect's entry point hands to its host, the dispatcher and host-callback opcodes, the flag bits,
// and the small records that travel through the dispatcher.
//
// On the 32-bit Windows target the record is exactly the published 144-byte layout (asserted at the
// end of this file). On 64-bit targets every field that holds a pointer is pointer-sized, the int32
// fields stay 32-bit and each field has its natural alignment; that is the record 64-bit hosts read.
#pragma once

#include <cstddef>
#include <cstdint>

struct AEffect;

// The dispatcher's value argument and its result are pointer-sized: int32 on the 32-bit target.
using VstIntPtr = std::intptr_t;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                          VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    std::int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, std::int32_t index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, std::int32_t index);

constexpr std::int32_t kEffectMagic = 0x56737450;     // bytes 50 74 73 56 in memory
constexpr std::int32_t kEffectIdentify = 0x4E764566;  // the answer to effIdentify

struct AEffect {
    std::int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // adds the effect's output to the output buffers
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    VstIntPtr resvd1;  // a host may keep its own link here
    VstIntPtr resvd2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;  // the effect object behind the record
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    AEffectProcessProc processReplacing;  // overwrites the output buffers
    char future[60];
};

// Flag bits of AEffect::flags.
enum : std::int32_t {
    effFlagsHasEditor = 1,
    effFlagsHasClip = 2,
    effFlagsHasVu = 4,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
};

// Dispatcher opcodes (host to effect).
enum : std::int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,           // first of the extension opcodes
    effCanBeAutomated = 26,          // index: a parameter; 1 when a host may automate it
    effGetProgramNameIndexed = 29,   // index: a program, value: a category (-1: all); 1 when written
    effGetPlugCategory = 35,         // a VstPlugCategory
    effGetEffectName = 45,           // the effect's name, at most 31 characters and a terminator
    effGetVendorString = 47,         // the maker's name, at most 63 characters and a terminator
    effGetProductString = 48,        // the product's name, at most 63 characters and a terminator
    effGetVendorVersion = 49,        // the effect's own version number
    effCanDo = 51,                   // ptr: a capability's name; 1 yes, -1 no, 0 not known
    effGetParameterProperties = 56,  // index: a parameter, ptr: a VstParameterProperties
    effGetVstVersion = 58,           // the interface version the effect follows (2400: 2.4)
};

// Longest texts (terminator included) of the text opcodes above.
constexpr int kVstMaxProgramNameLength = 24;
constexpr int kVstMaxVendorStringLength = 64;
constexpr int kVstMaxProductStringLength = 64;

// Answers to effCanDo.
enum : std::int32_t {
    kCanDoNo = -1,
    kCanDoUnknown = 0,
    kCanDoYes = 1,
};

// Answers to effGetPlugCategory.
enum VstPlugCategory : std::int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// What effGetParameterProperties tells a host about one parameter, and its flag bits.
struct VstParameterProperties {
    float stepFloat;  // with kVstParameterUsesFloatStep: the step between two values
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    std::int32_t flags;
    std::int32_t minInteger;  // with kVstParameterUsesIntegerMinMax: the range a host shows
    std::int32_t maxInteger;
    std::int32_t stepInteger;
    std::int32_t largeStepInteger;
    char shortLabel[8];
    std::int16_t displayIndex;
    std::int16_t category;
    std::int16_t numParametersInCategory;
    std::int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

enum : std::int32_t {
    kVstParameterIsSwitch = 1,
    kVstParameterUsesIntegerMinMax = 2,
    kVstParameterUsesFloatStep = 4,
    kVstParameterUsesIntStep = 8,
    kVstParameterSupportsDisplayIndex = 16,
    kVstParameterSupportsDisplayCategory = 32,
    kVstParameterCanRamp = 64,
};

// Host-callback opcodes (effect to host).
enum : std::int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
};

// An editor's rectangle, answered through effEditGetRect.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// One timed event handed to an effect through effProcessEvents.
struct VstEvent {
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;  // position of the event in the next processed block
    std::int32_t flags;
    char data[16];
};

// A list of events; senders allocate room for as many pointers as they pass.
struct VstEvents {
    std::int32_t numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "the 32-bit record needs 4-byte pointers");
static_assert(sizeof(AEffect) == 144, "AEffect must be 144 bytes");
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 4);
static_assert(offsetof(AEffect, process) == 8);
static_assert(offsetof(AEffect, setParameter) == 12);
static_assert(offsetof(AEffect, getParameter) == 16);
static_assert(offsetof(AEffect, numPrograms) == 20);
static_assert(offsetof(AEffect, numParams) == 24);
static_assert(offsetof(AEffect, numInputs) == 28);
static_assert(offsetof(AEffect, numOutputs) == 32);
static_assert(offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40);
static_assert(offsetof(AEffect, resvd2) == 44);
static_assert(offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, realQualities) == 52);
static_assert(offsetof(AEffect, offQualities) == 56);
static_assert(offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, user) == 68);
static_assert(offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, version) == 76);
static_assert(offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, future) == 84);
static_assert(sizeof(VstIntPtr) == 4, "dispatcher value and result are int32 on the 32-bit target");
static_assert(sizeof(VstEvent) == 32);
static_assert(offsetof(VstEvents, events) == 8);
#endif
#if defined(_WIN64) || (defined(__x86_64__) && defined(__linux__))
static_assert(sizeof(AEffect) == 192, "64-bit record: pointer fields 8 bytes, natural alignment");
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, future) == 128);
#endif
// The properties record has no pointers: the same in every width.
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
