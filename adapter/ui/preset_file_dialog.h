// The file menu's four commands: an open or save dialog for a preset (.fxp) or bank (.fxb) file,
// owned by the page's top-level window and starting in the remembered BankPath folder, then the
// VstHost reads or writes the chosen file and its folder is remembered. A saved file gets the
// kind's extension when its name lacks it, and an existing file is replaced only after the user
// agreed.
#pragma once

#include <windows.h>

namespace plex {

class VstHost;

enum class PresetFileKind { Preset, Bank };
enum class PresetFileAction { Load, Save };

void RunPresetFileDialog(VstHost& host, PresetFileKind kind, PresetFileAction action, HWND owner);

}  // namespace plex
