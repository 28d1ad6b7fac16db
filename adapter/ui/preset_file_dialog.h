// The file menu's four commands: an open or save dialog for a preset (.fxp) or bank (.fxb) file,
// owned by the page's top-level window and starting in the remembered BankPath folder, then the
// VstHost reads or writes the chosen file and its folder is remembered. A saved file gets the
// kind's extension when its name lacks it, and an existing file is replaced only after the user
// agreed, and only by a complete file: it is written beside it under a temporary name first, so a
// failed save leaves it as it was (and its folder is not remembered).
#pragma once

#include <windows.h>

namespace plex {

class VstHost;

enum class PresetFileKind { Preset, Bank };
enum class PresetFileAction { Load, Save };

void RunPresetFileDialog(VstHost& host, PresetFileKind kind, PresetFileAction action, HWND owner);

}  // namespace plex
