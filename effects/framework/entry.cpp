// The effect's entry point: asks the host for its version, constructs the deliverable's effect and
// hands its record to the host. Exported as "main"; the Linux build also exports VSTPluginMain,
// the name Linux hosts look for first.
#include <new>

#include "audio_effect.h"

#if defined(_WIN32)
#define VST_EXPORT  // exported by name through the deliverable's module definition file
#else
#define VST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0F) == 0) {
        return nullptr;
    }
    AudioEffect* effect = nullptr;
    try {
        effect = createEffect(audioMaster);
    } catch (...) {  // nothing may cross the plug-in boundary as an exception
        effect = nullptr;
    }
    return effect != nullptr ? effect->getAeffect() : nullptr;
}

#if !defined(_WIN32)
// The same function under the traditional name; C++ cannot define ::main with this signature, so
// the symbol name is given directly.
extern "C" VST_EXPORT AEffect* vstMainEntry(audioMasterCallback audioMaster) __asm__("main");
extern "C" AEffect* vstMainEntry(audioMasterCallback audioMaster)
{
    return VSTPluginMain(audioMaster);
}
#endif
