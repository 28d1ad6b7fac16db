// plexwrap-manager: finds the VST 2 effects in a folder, chooses which of them Plexwrap offers to
// DirectX hosts (its Plexwrap.ini) and registers the adapter. Without a command it opens its window;
// with one it works on the command line.
#include <windows.h>

#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_registration.h"
#include "folder_scan.h"
#include "manager_window.h"
#include "probe.h"
#include "wrap_config.h"

namespace {

using namespace plex::manager;

// Printed to stdout for --help, and to stderr after a usage problem. The exit statuses listed at
// its end are the constants below.
constexpr const char* kUsage =
    "usage: plexwrap-manager [--adapter PATH]                  open the manager's window\n"
    "       plexwrap-manager [options] scan FOLDER [--recursive] [--timeout SECONDS]\n"
    "       plexwrap-manager [options] entries\n"
    "       plexwrap-manager [options] add FILE [--name NAME] [--instead-of OLDFILE] [--isolate]\n"
    "       plexwrap-manager [options] set NAME KEY=VALUE ...\n"
    "       plexwrap-manager [options] remove NAME\n"
    "       plexwrap-manager [options] register\n"
    "       plexwrap-manager [options] unregister\n"
    "scan     lists the VST 2 effects in FOLDER (and its subfolders with --recursive): name, unique\n"
    "         ID, inputs/outputs, editor, file; every library is loaded in a process of its own, and\n"
    "         ones that crash, hang (--timeout, default 10 s) or are no VST 2 effect are reported and\n"
    "         skipped; an effect of the other width is probed by the other width's manager (in x64\\\n"
    "         beside the 32-bit one, the folder above for the 64-bit one) and offered as one that\n"
    "         runs in its own process, or skipped when that manager is not there\n"
    "entries  lists what the adapter offers: its built-in entry and those of Plexwrap.ini\n"
    "add      wraps the effect FILE: a new Plexwrap.ini entry named NAME (default: the effect's own\n"
    "         name) with the classes the adapter derives from that name; nothing to do when FILE is\n"
    "         wrapped under that name already. With --instead-of, the entry that wraps OLDFILE (the\n"
    "         same effect, before it moved) is moved to FILE, keeping its name, classes and settings.\n"
    "         With --isolate, the entry's effect runs in a process of its own (Isolate=1); an effect of\n"
    "         the other width always does\n"
    "set      changes an entry: Name, Dll, EditorWidth, EditorHeight, FixedBlocks, StereoOnly,\n"
    "         VstPrefix, Register, Isolate, Dmo\n"
    "remove   removes an entry (the entries after it move up); when the adapter has registered it,\n"
    "         its classes are unregistered first (which needs administrator rights)\n"
    "register, unregister\n"
    "         registers or unregisters the adapter (every entry) through its own exports; needs\n"
    "         administrator rights; entries registered earlier and removed since are unregistered\n"
    "         as well\n"
    "options: --adapter PATH   the Plexwrap.dll to manage (default: the one beside this program);\n"
    "                          its Plexwrap.ini is the one beside it\n"
    "         --log FILE       also append the command, everything it prints and its exit status to\n"
    "                          FILE (the setup program's log)\n"
    "exit status: 0 done, 1 usage, 2 failed (see the message), 3 administrator rights needed,\n"
    "             4 scan: some libraries were skipped\n";

// The values a caller such as the setup program sees as this process's exit code. Scan's kSkipped
// is still a finished run.
constexpr int kDone = 0;
constexpr int kUsageError = 1;
constexpr int kFailed = 2;
constexpr int kNeedsAdministrator = 3;
constexpr int kSkipped = 4;

// With --log, everything printed also goes to the end of this file.
std::FILE* logFile = nullptr;

// Prints to the console and, with --log, the same text to the log. The va_list is started again
// for the second print because vprintf has consumed the first.
void Say(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    if (logFile != nullptr) {
        va_start(args, format);
        std::vfprintf(logFile, format, args);
        va_end(args);
    }
}

// Plexwrap.dll in this program's own folder, or in the current folder when the program's path
// holds no backslash.
std::string DefaultAdapter()
{
    const std::string program = OwnProgram();
    const std::size_t slash = program.find_last_of('\\');
    return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "\\Plexwrap.dll";
}

// With no problem (from --help), prints the usage to stdout and returns 0. A problem goes to
// stderr and the log, but the usage text itself is never logged.
int Usage(const char* problem)
{
    if (problem != nullptr) {
        std::fprintf(stderr, "plexwrap-manager: %s\n", problem);
        if (logFile != nullptr) {
            std::fprintf(logFile, "plexwrap-manager: %s\n", problem);
        }
    }
    std::fputs(kUsage, problem != nullptr ? stderr : stdout);
    return problem != nullptr ? kUsageError : kDone;
}

// needsAdministrator matters only for a failed outcome, so that rights failures exit with 3 and
// other failures with 2.
int Report(const Outcome& outcome)
{
    Say("%s\n", outcome.message.c_str());
    if (outcome.ok) {
        return kDone;
    }
    return outcome.needsAdministrator ? kNeedsAdministrator : kFailed;
}

// Fixed widths keep the columns aligned. Longer values push the rest of the row right instead of
// being cut.
void PrintEffectRow(const std::string& name, const std::string& id, const std::string& io, const char* editor,
                    const std::string& file)
{
    Say("%-24s %-17s %-7s %-6s %s\n", name.c_str(), id.c_str(), io.c_str(), editor, file.c_str());
}

// Only one folder is taken. A second word that is not an option, or any unknown option, is a usage
// error.
int Scan(const std::vector<std::string>& args)
{
    std::string folder;
    bool recursive = false;
    unsigned timeoutMs = kDefaultProbeTimeoutMs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--recursive" || args[i] == "-r") {
            recursive = true;
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            // atof yields 0 for text that is not a number, so "--timeout abc" is rejected like
            // zero or a negative value. "1.5" becomes 1500 ms.
            const double seconds = std::atof(args[++i].c_str());
            if (seconds <= 0) {
                return Usage("--timeout takes a number of seconds");
            }
            timeoutMs = static_cast<unsigned>(seconds * 1000);
        } else if (folder.empty() && args[i][0] != '-') {
            folder = args[i];
        } else {
            return Usage(("unexpected argument " + args[i]).c_str());
        }
    }
    if (folder.empty()) {
        return Usage("scan needs a folder");
    }
    // A folder that cannot be scanned ends with status 2 before any probe process is started.
    if (const std::string problem = FolderProblem(folder); !problem.empty()) {
        Say("%s\n", problem.c_str());
        return kFailed;
    }
    // This program's own path is passed so that each library can be probed by running this program
    // again with --probe.
    const std::vector<ProbeResult> results = ScanFolder(OwnProgram(), folder, recursive, timeoutMs);
    int effects = 0;
    PrintEffectRow("NAME", "UNIQUE ID", "IN/OUT", "EDITOR", "FILE");
    for (const ProbeResult& result : results) {
        if (result.outcome == ProbeOutcome::Effect) {
            ++effects;
            PrintEffectRow(result.info.name, UniqueIdText(result.info.uniqueId),
                           std::to_string(result.info.inputs) + "/" + std::to_string(result.info.outputs),
                           result.info.editor ? "yes" : "no",
                           result.ownProcess ? result.file + "  (runs in its own process)" : result.file);
        }
    }
    // Skipped libraries are listed after the table, so that the effect rows stay together under
    // the header.
    int skipped = 0;
    for (const ProbeResult& result : results) {
        if (result.outcome != ProbeOutcome::Effect) {
            ++skipped;
            Say("skipped: %s: %s\n", result.file.c_str(), result.reason.c_str());
        }
    }
    Say("%d effect%s, %d skipped\n", effects, effects == 1 ? "" : "s", skipped);
    // Any skipped library gives status 4, even when effects were found.
    return skipped == 0 ? kDone : kSkipped;
}

// Always returns 0. A missing effect file is only marked in the listing.
int Entries(const WrapConfig& config)
{
    Say("%s\n", config.AdapterPath().c_str());
    for (const plex::PluginConfig& entry : config.Entries()) {
        // Only checks that the path exists. The effect is not loaded here.
        const bool present = GetFileAttributesA(entry.dllPath) != INVALID_FILE_ATTRIBUTES;
        // An entry with Dmo on shows its media object class; otherwise "Dmo=0" is shown. Other
        // flags appear only when they differ from the usual value.
        const std::string dmo = entry.dmo ? "  media object " + ClassText(entry.dmoClsid) : "  Dmo=0";
        Say("%s\n  effect %s%s\n  filter %s  page %s%s%s%s%s%s%s\n", entry.displayName, entry.dllPath,
            present ? "" : " (missing)", ClassText(entry.filterClsid).c_str(),
            ClassText(entry.pageClsid).c_str(), dmo.c_str(), entry.registerEntry ? "" : "  Register=0",
            entry.fixedBlocks ? "  FixedBlocks=1" : "", entry.stereoOnly ? "  StereoOnly=1" : "",
            entry.vstPrefix ? "  VstPrefix=1" : "", entry.isolate ? "  Isolate=1" : "");
    }
    return kDone;
}

// Probes the file first, so that only a library that loads as a VST 2 effect gets an entry.
// Without --name, the effect's own reported name is used.
int Add(const WrapConfig& config, const std::vector<std::string>& args)
{
    std::string file;
    std::string name;
    std::string insteadOf;
    bool isolate = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--isolate") {
            isolate = true;
        } else if (args[i] == "--name" && i + 1 < args.size()) {
            name = args[++i];
        } else if (args[i] == "--instead-of" && i + 1 < args.size()) {
            insteadOf = args[++i];
        } else if (file.empty()) {
            file = args[i];
        } else {
            return Usage(("unexpected argument " + args[i]).c_str());
        }
    }
    if (file.empty()) {
        return Usage("add needs the effect's file");
    }
    const ProbeResult probe = ProbeLibrary(OwnProgram(), file, kDefaultProbeTimeoutMs);
    if (probe.outcome != ProbeOutcome::Effect) {
        Say("%s is not added: %s\n", file.c_str(), probe.reason.c_str());
        return kFailed;
    }
    Outcome outcome = config.Add(file, name.empty() ? probe.info.name : name, insteadOf, isolate);
    // The note is added only on success, for a library the probe ran in the other width's manager.
    if (outcome.ok && probe.ownProcess) {
        outcome.message += " (a library of the other width: it runs in its own process)";
    }
    return Report(outcome);
}

// Applies the KEY=VALUE pairs in order and stops at the first failure. Pairs before it stay
// applied, and the failure's status is returned.
int Set(const WrapConfig& config, const std::vector<std::string>& args)
{
    if (args.size() < 2) {
        return Usage("set needs an entry's name and KEY=VALUE");
    }
    int status = kDone;
    std::string name = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::size_t equals = args[i].find('=');
        if (equals == std::string::npos) {
            return Usage(("expected KEY=VALUE, not " + args[i]).c_str());
        }
        const std::string key = args[i].substr(0, equals);
        const std::string value = args[i].substr(equals + 1);
        const Outcome outcome = config.Set(name, key, value);
        status = Report(outcome);
        if (!outcome.ok) {
            break;
        }
        // Later pairs address the entry by its new name. With "set Old Name=New Isolate=1",
        // Isolate is set on New.
        if (_stricmp(key.c_str(), "Name") == 0) {
            name = value;
        }
    }
    return status;
}

// Prints every line of the report even on failure. A rights failure gives 3 before ok is looked
// at.
int Registration(const WrapConfig& config, bool unregister)
{
    const RegistrationReport report = RegisterAdapter(config.AdapterPath(), unregister);
    for (const std::string& line : report.lines) {
        Say("%s\n", line.c_str());
    }
    if (report.needsAdministrator) {
        return kNeedsAdministrator;
    }
    return report.ok ? kDone : kFailed;
}

// Leading "--" options are read first. No command opens the window; otherwise the first remaining
// word picks the command and the rest are its arguments.
int Run(const std::vector<std::string>& args)
{
    std::string adapter = DefaultAdapter();
    std::string folder;
    bool scanAtStart = false;
    std::size_t next = 0;
    while (next < args.size() && args[next].rfind("--", 0) == 0) {
        if (args[next] == "--help" || args[next] == "-h") {
            return Usage(nullptr);
        }
        if (args[next] == "--adapter" && next + 1 < args.size()) {
            adapter = args[next + 1];
            next += 2;
        } else if (args[next] == "--log" && next + 1 < args.size()) {
            // OpenLog has already opened the log from these same leading options, so here only the
            // option and its value are skipped.
            next += 2;  // opened before
        } else if (args[next] == "--folder" && next + 1 < args.size()) {
            folder = args[next + 1];  // the window's folder
            next += 2;
        } else if (args[next] == "--scan") {
            scanAtStart = true;
            ++next;
        } else {
            return Usage(("unknown option " + args[next]).c_str());
        }
    }
    const WrapConfig config(adapter);
    // No command words: the window is shown. Options such as --folder and --scan only matter in
    // this case.
    if (next == args.size()) {
        // Started from Explorer or the setup program the console is this program's own: it goes.
        DWORD processes[2];
        // GetConsoleProcessList counts every process attached to the console even when the buffer
        // is small. A count of 1 means no shell shares it, so the console can be dropped.
        if (GetConsoleProcessList(processes, 2) == 1) {
            FreeConsole();
        }
        return RunManagerWindow(GetModuleHandleA(nullptr), config, OwnProgram(), folder, scanAtStart);
    }
    const std::string command = args[next];
    // The command's own arguments, without the leading options and the command word.
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next + 1), args.end());
    if (command == "scan") {
        return Scan(rest);
    }
    // entries, remove, register and unregister check their argument count here. A wrong count
    // falls through to the usage error below.
    if (command == "entries" && rest.empty()) {
        return Entries(config);
    }
    if (command == "add") {
        return Add(config, rest);
    }
    if (command == "set") {
        return Set(config, rest);
    }
    if (command == "remove" && rest.size() == 1) {
        return Report(config.Remove(rest[0]));
    }
    if ((command == "register" || command == "unregister") && rest.empty()) {
        return Registration(config, command == "unregister");
    }
    return Usage(("unknown command or wrong arguments: " + command).c_str());
}

// The log named by --log among the leading options, opened for appending; null without one.
std::FILE* OpenLog(const std::vector<std::string>& args)
{
    // Scans only the leading options, as Run does, and stops at the first word that does not begin
    // with "--". --log needs a value after it.
    for (std::size_t i = 0; i + 1 < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--log") {
            std::FILE* log = std::fopen(args[i + 1].c_str(), "a");
            if (log != nullptr) {
                // The probes this program starts inherit its handles; one of them still holding the
                // log a moment after it ended would keep the setup from appending its own lines.
                SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(log))),
                                     HANDLE_FLAG_INHERIT, 0);
            }
            return log;
        }
        // These options' values are skipped, so that a value is never taken for an option name.
        if (args[i] == "--adapter" || args[i] == "--folder") {
            ++i;  // its value
        }
    }
    return nullptr;
}

}  // namespace

// Logs the command line before running it and the exit status after. The log is closed before the
// status is returned.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A probe process is this program started with exactly "--probe FILE". It runs the probe and
    // exits before any log is opened.
    if (args.size() == 2 && args[0] == "--probe") {
        return RunProbe(args[1].c_str());
    }
    // Opened before Run, so that everything Run prints through Say can also go to the log.
    logFile = OpenLog(args);
    if (logFile != nullptr) {
        std::string command = "plexwrap-manager";
        for (const std::string& arg : args) {
            command += " \"" + arg + "\"";
        }
        // Each argument is quoted, so that arguments with spaces can be told apart in the log.
        std::fprintf(logFile, "> %s\n", command.c_str());
    }
    const int status = Run(args);
    if (logFile != nullptr) {
        std::fprintf(logFile, "exit status %d\n", status);
        std::fclose(logFile);
    }
    return status;
}
