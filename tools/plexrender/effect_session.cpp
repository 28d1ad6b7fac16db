/*
 * Carries out plexrender's steps on a loaded effect. ApplySettings selects a program, loads bank
 * and preset files through LoadFile and sets parameters found by FindParameter. ListEffect prints
 * the effect's state, and SaveFiles writes preset and bank files through SaveFile. Host reads and
 * writes go through member-function pointers, so one helper serves presets and banks alike. A host
 * call counts as failed when it raised the platform's count of shown messages, since the host
 * reports a refused file itself instead of returning a result.
 */
#include "effect_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "effect_text.h"
#include "file_handle.h"
#include "platform.h"
#include "temporary_output.h"

namespace plexrender {

namespace {

using File = plex::FileHandle;

// Strips leading and trailing spaces only, not tabs; an empty or all-space text gives an empty
// string, and "  Gain " becomes "Gain".
std::string Trimmed(const char* text)
{
    std::string result(text);
    const auto first = result.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return result.substr(first, result.find_last_not_of(' ') - first + 1);
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        // The cast to unsigned char keeps tolower defined for bytes above 127 where char is
        // signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string ParameterText(plex::VstHost& host, void (plex::VstHost::*get)(std::int32_t, char*), int index)
{
    char text[plex::kEffectTextSize] = {};
    // The getter is called through ReadEffectText with a scratch buffer it supplies; the text that
    // ends up in text is then trimmed so padded names compare and print evenly.
    plex::ReadEffectText(text, [&](char* scratch) { (host.*get)(index, scratch); });
    return Trimmed(text);
}

// Runs one of the host's file readers on path; the host tells of a refused file itself.
bool LoadFile(plex::VstHost& host, void (plex::VstHost::*load)(std::FILE*), const std::string& path,
              std::string& error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    // The reader returns nothing, so a change in the count of shown messages is taken as its
    // refusal; the handle closes the file on every return.
    const auto before = plex::platform::MessagesShown();
    (host.*load)(file.get());
    if (plex::platform::MessagesShown() != before) {
        error = path + " was not loaded";
        return false;
    }
    return true;
}

// Runs one of the host's file writers on an open file; false when the writer refused (it tells
// why itself) or the data did not all reach the file (on the disk, for a regular file: sync).
bool WriteSettings(plex::VstHost& host, void (plex::VstHost::*save)(std::FILE*), File file, bool sync)
{
    const auto before = plex::platform::MessagesShown();
    (host.*save)(file.get());
    // Checked in order and stopping at the first failure: no message from the writer, buffered
    // data flushed, no stream error, then fsync only when sync is asked for.
    const bool written = plex::platform::MessagesShown() == before && std::fflush(file.get()) == 0 &&
                         std::ferror(file.get()) == 0 && (!sync || fsync(fileno(file.get())) == 0);
    // The handle is released so fclose runs here and its result, which can report a late write
    // error, counts too; the file is closed even when written is false.
    return std::fclose(file.release()) == 0 && written;
}

// A file is written beside path under a temporary name and renamed over path only when complete, so
// a failed save leaves an existing file as it was and no file behind. A path that exists but is
// not a regular file (a device, a pipe) is written in place and never replaced or removed.
bool SaveFile(plex::VstHost& host, void (plex::VstHost::*save)(std::FILE*), const std::string& path,
              std::string& error)
{
    struct stat info = {};
    // Only a path that exists and is not a regular file is opened in place; a missing path takes
    // the temporary route below.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        File file(std::fopen(path.c_str(), "wb"));
        if (!file) {
            error = "cannot create " + path;
            return false;
        }
        if (!WriteSettings(host, save, std::move(file), false)) {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
    // A link to a file is kept: the file it leads to is replaced.
    char resolved[PATH_MAX];
    // realpath fails when path does not exist yet, and the path as given is then used.
    TemporaryOutput temporary(realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path);
    // When no temporary file was created there is no handle, which is reported as "cannot create".
    File file(temporary.Created() ? std::fopen(temporary.Path().c_str(), "wb") : nullptr);
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    // Commit runs only after a complete, synced write, so an incomplete file is never renamed over
    // path.
    if (!WriteSettings(host, save, std::move(file), true) || !temporary.Commit()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

int FindParameter(plex::VstHost& host, const std::string& text, std::string& error)
{
    const int count = host.GetParameterCount();
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    // The whole text must parse as a decimal number to count as an index: "3" is an index, while
    // "3x" and an empty text go to the name search. A number below 0 or at or past count is an
    // error, not a name.
    if (!text.empty() && *end == '\0') {
        if (index >= 0 && index < count) {
            return static_cast<int>(index);
        }
        error = "the effect has no parameter " + text + " (it has " + std::to_string(count) + ")";
        return -1;
    }
    // Trimmed and lowered the same way as each parameter name, so " gain" matches "Gain ".
    const std::string wanted = Lower(Trimmed(text.c_str()));
    std::vector<int> found;
    for (int i = 0; i < count; ++i) {
        if (Lower(ParameterText(host, &plex::VstHost::GetParameterName, i)) == wanted) {
            found.push_back(i);
        }
    }
    // Exactly one match wins. Two parameters with the same name give an error listing both, as in
    // " 2 (Gain) 5 (Gain)".
    if (found.size() == 1) {
        return found.front();
    }
    if (found.empty()) {
        error = "the effect has no parameter '" + text + "'";
        return -1;
    }
    error = "the parameter name '" + text + "' is ambiguous; give the index of one of:";
    for (const int i : found) {
        error +=
            " " + std::to_string(i) + " (" + ParameterText(host, &plex::VstHost::GetParameterName, i) + ")";
    }
    return -1;
}

bool ApplySettings(plex::VstHost& host, const Options& options, std::string& error)
{
    // Order matters: the program comes first so a later preset lands in it, the bank before the
    // preset, and parameters last so --set overrides what the files set. The first failure stops
    // the rest and leaves the earlier steps applied.
    if (options.program) {
        // The parser accepts only numbers from 0, so only the upper bound is checked here.
        if (*options.program >= host.GetProgramCount()) {
            error = "the effect has no program " + std::to_string(*options.program) + " (it has " +
                    std::to_string(host.GetProgramCount()) + ")";
            return false;
        }
        host.SetProgram(*options.program);
    }
    if (!options.loadBank.empty() && !LoadFile(host, &plex::VstHost::LoadBank, options.loadBank, error)) {
        return false;
    }
    if (!options.loadPreset.empty() &&
        !LoadFile(host, &plex::VstHost::LoadPreset, options.loadPreset, error)) {
        return false;
    }
    for (const auto& [name, value] : options.parameters) {
        const int index = FindParameter(host, name, error);
        if (index < 0) {
            return false;
        }
        host.SetParameter(index, value);
    }
    return true;
}

void ListEffect(plex::VstHost& host, std::FILE* out)
{
    // The unique ID is printed as eight hexadecimal digits.
    std::fprintf(out, "%s: %d parameters, %d programs, %d in / %d out, unique ID %08X\n", host.PluginName(),
                 host.GetParameterCount(), host.GetProgramCount(), host.NumInputs(), host.NumOutputs(),
                 static_cast<unsigned>(host.UniqueId()));
    std::fprintf(out, "Flags: editor %s, processReplacing %s, programs as chunks %s\n",
                 host.HasEditor() ? "yes" : "no", host.CanReplacing() ? "yes" : "no",
                 host.ProgramChunks() ? "yes" : "no");
    std::fprintf(out, "Parameters:\n");
    for (int i = 0; i < host.GetParameterCount(); ++i) {
        std::fprintf(out, "  %3d  %-24s %12s %-8s (%.6f)\n", i,
                     ParameterText(host, &plex::VstHost::GetParameterName, i).c_str(),
                     ParameterText(host, &plex::VstHost::GetParameterDisplay, i).c_str(),
                     ParameterText(host, &plex::VstHost::GetParameterLabel, i).c_str(),
                     static_cast<double>(host.GetParameter(i)));
    }
    std::fprintf(out, "Programs:\n");
    // Read once before the loop; the current program is marked with '*'.
    const int current = host.GetProgram();
    for (int p = 0; p < host.GetProgramCount(); ++p) {
        // Zeroed so a getter that writes nothing leaves an empty name.
        char name[plex::VstHost::kProgramNameSize] = {};
        host.GetProgramName(p, name);
        std::fprintf(out, "  %c%3d  %s\n", p == current ? '*' : ' ', p, name);
    }
}

bool SaveFiles(plex::VstHost& host, const Options& options, std::string& error)
{
    // The preset is saved before the bank; when the bank then fails, the preset file stays
    // written.
    if (!options.savePreset.empty() &&
        !SaveFile(host, &plex::VstHost::SavePreset, options.savePreset, error)) {
        return false;
    }
    if (!options.saveBank.empty() && !SaveFile(host, &plex::VstHost::SaveBank, options.saveBank, error)) {
        return false;
    }
    return true;
}

}  // namespace plexrender
