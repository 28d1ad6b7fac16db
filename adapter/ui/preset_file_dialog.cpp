/*
 * Runs one of the four preset or bank file commands from start to end. CommandFor picks the
 * dialog's title, filter, extension, fopen mode and the VstHost member that reads or writes the
 * file. RunPresetFileDialog then shows the open or save dialog in the remembered folder. A load
 * opens the file and hands it to that member; a save first completes the name, asks before
 * replacing and writes through WriteSettingsFile. The folder is remembered only after a file was
 * opened for loading or fully written.
 */
#include "preset_file_dialog.h"

#include <windows.h>

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bank_path.h"
#include "file_handle.h"
#include "settings_file_writer.h"
#include "vst_host.h"

namespace plex {

namespace {

constexpr DWORD kFileNameBytes = 255;
// The dialog may fill 200 bytes, terminator included, so a 199-character name plus a
// four-character extension and its terminator takes 204 bytes of the 263-byte buffer.
constexpr DWORD kFileNameChars = 200;  // what the dialog may fill, leaving room for the extension

// Description and pattern pairs, each text terminated, the list terminated once more.
constexpr char kPresetFilter[] = "Settings (*.fxp)\0*.fxp\0All Files (*.*)\0*.*\0";
constexpr char kBankFilter[] = "Settings (*.fxb)\0*.fxb\0All Files (*.*)\0*.*\0";

struct FileCommand {
    const char* title;
    const char* filter;
    const char* extension;  // appended to a saved file's name
    const char* mode;
    void (VstHost::*transfer)(std::FILE*);
};

FileCommand CommandFor(PresetFileKind kind, PresetFileAction action)
{
    const bool preset = kind == PresetFileKind::Preset;
    const char* filter = preset ? kPresetFilter : kBankFilter;
    const char* extension = preset ? ".fxp" : ".fxb";
    if (action == PresetFileAction::Load) {
        return {preset ? "Load VST Preset..." : "Load VST Bank...", filter, extension, "rb",
                preset ? &VstHost::LoadPreset : &VstHost::LoadBank};
    }
    // Both kinds of save share one title; only the filter, extension and transfer member tell them
    // apart.
    return {"Save settings as...", filter, extension, "wb",
            preset ? &VstHost::SavePreset : &VstHost::SaveBank};
}

// The name ends with the extension, in any case.
bool HasExtension(const char* name, const char* extension)
{
    const std::size_t length = std::strlen(name);
    const std::size_t tail = std::strlen(extension);
    // The name must be longer than the extension, so "song.FXP" (8 characters against 4) matches
    // ".fxp", while a bare ".fxp" does not and gets a second extension.
    return length > tail && lstrcmpiA(name + length - tail, extension) == 0;
}

bool FileExists(const char* name)
{
    const DWORD attributes = GetFileAttributesA(name);
    // A directory of that name counts as absent, so no replace question is asked for it.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool AgreesToReplace(HWND owner, const char* name, const char* title)
{
    const std::string question = std::string(name) + " already exists.\nDo you want to replace it?";
    // MB_DEFBUTTON2 makes No the default, so pressing Enter keeps the existing file.
    return MessageBoxA(owner, question.c_str(), title, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

void RunPresetFileDialog(VstHost& host, PresetFileKind kind, PresetFileAction action, HWND owner)
{
    const FileCommand command = CommandFor(kind, action);
    const std::string folder = ReadBankPath();

    char fileName[kFileNameBytes + 8] = {};  // room for the appended extension
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = command.filter;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = kFileNameChars;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = command.title;
    dialog.Flags = OFN_LONGNAMES;

    const BOOL chosen =
        action == PresetFileAction::Load ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog);
    if (!chosen) {
        return;
    }
    // Cuts the name at 200 characters, inside the buffer, before the extension may be appended.
    fileName[kFileNameChars] = '\0';
    if (action == PresetFileAction::Save) {
        if (!HasExtension(fileName, command.extension)) {
            std::strcat(fileName, command.extension);
        }
        if (FileExists(fileName) && !AgreesToReplace(owner, fileName, command.title)) {
            return;
        }
        // A failed save leaves the chosen file as it was, and says why; a file the host refused to
        // write has been explained by the host.
        const SettingsFileResult saved = WriteSettingsFile(host, command.transfer, fileName);
        if (saved.outcome == SettingsFileResult::Outcome::Failed) {
            ShowSaveFailure(owner, fileName, saved.error);
        }
        if (saved.outcome != SettingsFileResult::Outcome::Written) {
            return;
        }
    } else {
        // A file that cannot be opened ends the command silently and leaves the remembered folder
        // as it was.
        FileHandle file(std::fopen(fileName, command.mode));
        if (!file) {
            return;
        }
        (host.*command.transfer)(file.get());
    }
    RememberBankPath(fileName);
}

}  // namespace plex
