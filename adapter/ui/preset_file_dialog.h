// The file menu's four commands: an open or save dialog for a preset (.fxp) or bank (.fxb) file,
// starting in the remembered BankPath folder, then the VstHost reads or writes the chosen file and
// its folder is remembered. A file is saved through a temporary file beside it, so a failed save
// leaves an existing file as it was (and its folder is not remembered).
#pragma once

namespace plex {

class VstHost;

enum class PresetFileKind { Preset, Bank };
enum class PresetFileAction { Load, Save };

void RunPresetFileDialog(VstHost& host, PresetFileKind kind, PresetFileAction action);

}  // namespace plex
