/*
 * Probes libraries in two processes. ProbeLibrary, in the manager, sorts out non-libraries and
 * other widths from their headers. It then starts the probe program with --probe and the file, its
 * output going to a pipe, and waits for exit, timeout or cancel while draining that pipe.
 * RunProbe, in the child, loads the library through the adapter's VST host and prints one tagged,
 * tab-separated line. ReadResultLine turns that line back into a ProbeResult, and a nonzero exit
 * code counts as a crash.
 */
#include "probe.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library_width.h"
#include "message_catcher.h"
#include "scoped_handle.h"
#include "vst_host.h"

namespace plex::manager {

namespace {

constexpr const char* kEffectTag = "effect\t";
constexpr const char* kRefusedTag = "refused\t";

// A crash anywhere in the probing process (the effect's own threads included) ends it at once with
// the exception's code, without a debugger or an error dialog.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    // The process's exit code becomes the exception code, which ProbeLibrary reports as Crashed.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The name without folder or extension: "C:\fx\Delay.dll" gives "Delay". Only the last dot after
// the last slash counts.
std::string FileStem(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Tabs and line breaks in a name would break the result line.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// Everything waiting in the pipe, without blocking on it (a process the effect started may still
// hold the pipe open).
std::string DrainPipe(HANDLE pipe)
{
    std::string text;
    DWORD available = 0;
    // ReadFile never asks for more than the peek reported, so it returns without waiting for the
    // writer. A failed peek also ends the loop.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[1024];
        DWORD read = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr) || read == 0) {
            break;
        }
        text.append(buffer, read);
    }
    return text;
}

// Always returns at least one field, the whole line when it has no tab, so fields[0] exists even
// for an empty line. "a\tb\t" gives "a", "b" and "".
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Takes the first line that matches a tag with the right field count and skips any other text,
// such as what the effect printed itself. With no matching line the outcome is Crashed.
void ReadResultLine(const std::string& output, ProbeResult& result)
{
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        const std::vector<std::string> fields = SplitTabs(line);
        // Six fields: tag, hexadecimal ID, inputs, outputs, editor flag and name. The name comes
        // last with its tabs replaced, so it cannot add fields.
        if (fields[0] + "\t" == kEffectTag && fields.size() == 6) {
            result.outcome = ProbeOutcome::Effect;
            result.info.uniqueId = static_cast<std::int32_t>(std::strtoul(fields[1].c_str(), nullptr, 16));
            result.info.inputs = std::atoi(fields[2].c_str());
            result.info.outputs = std::atoi(fields[3].c_str());
            result.info.editor = fields[4] == "1";
            result.info.name = fields[5];
            return;
        }
        if (fields[0] + "\t" == kRefusedTag && fields.size() == 2) {
            result.outcome = ProbeOutcome::Refused;
            result.reason = "not a VST 2 effect: " + fields[1];
            return;
        }
    }
    result.outcome = ProbeOutcome::Crashed;
    result.reason = "the probe gave no answer";
}

}  // namespace

int RunProbe(const char* path)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);

    // The library on its own first, so that one the system cannot load is told apart from one
    // that the adapter's host turns away.
    LibraryHandle library(LoadLibraryA(path));
    if (!library.Valid()) {
        const DWORD error = GetLastError();
        std::printf("%sthe library cannot be loaded (system error %lu)\n", kRefusedTag,
                    static_cast<unsigned long>(error));
        return 0;
    }

    EffectInfo info;
    bool loaded = false;
    std::string refusal;
    {
        // The catcher lives exactly as long as the host, so boxes shown while loading and while
        // closing are both caught and closed.
        MessageCatcher catcher;
        VstHost host(nullptr, false);
        host.LoadPlugin(path);
        loaded = host.HasEffect();
        if (loaded) {
            char name[VstHost::kNameSize] = {};
            host.GetEffectName(name);
            info.name = name[0] != '\0' ? name : FileStem(path);
            info.uniqueId = host.UniqueId();
            info.inputs = host.NumInputs();
            info.outputs = host.NumOutputs();
            info.editor = host.HasEditor();
        }
        refusal = catcher.First();
    }  // the effect is closed and its library released here: a crash on the way out counts too
    // This process's reference from the first load is dropped only after the host is gone and
    // before anything is printed. A crash while unloading therefore ends the process with no
    // result line and a nonzero exit code.
    library.Reset();

    if (loaded) {
        std::printf("%s%08lX\t%d\t%d\t%d\t%s\n", kEffectTag, static_cast<unsigned long>(info.uniqueId),
                    static_cast<int>(info.inputs), static_cast<int>(info.outputs), info.editor ? 1 : 0,
                    OneLine(info.name).c_str());
    } else {
        std::printf("%s%s\n", kRefusedTag,
                    refusal.empty() ? "it crashed while it was being loaded" : OneLine(refusal).c_str());
    }
    std::fflush(stdout);
    return 0;
}

ProbeResult ProbeLibrary(const std::string& probeProgram, const std::string& file, unsigned timeoutMs,
                         HANDLE cancel)
{
    ProbeResult result;
    result.file = file;
    const LibraryKind kind = ReadLibraryKind(file);
    // A file of the other width goes to the other width's program when that file exists, and
    // ownProcess is set. Otherwise, and for anything that is not a library, the result comes from
    // the headers alone and no process is started.
    const bool otherWidth = kind == LibraryKind::Library32 || kind == LibraryKind::Library64;
    std::string program = probeProgram;
    if (kind != kOwnWidth && otherWidth &&
        GetFileAttributesA(OtherWidthProgram(probeProgram).c_str()) != INVALID_FILE_ATTRIBUTES) {
        program = OtherWidthProgram(probeProgram);
        result.ownProcess = true;
    } else if (kind != kOwnWidth) {
        result.outcome = otherWidth ? ProbeOutcome::OtherWidth : ProbeOutcome::NotALibrary;
        result.reason = otherWidth ? std::string("a ") + KindText(kind) + " library; this manager and its " +
                                         "Plexwrap.dll are " + KindText(kOwnWidth) + " (use the " +
                                         KindText(kind) + " manager)"
                                   : KindText(kind);
        return result;
    }

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    KernelHandle readEnd;
    KernelHandle writeEnd;
    if (!CreatePipe(readEnd.Out(), writeEnd.Out(), &inherit, 0)) {
        result.reason = "cannot start the probe (no pipe)";
        return result;
    }
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    std::string command = "\"" + program + "\" --probe \"" + file + "\"";
    PROCESS_INFORMATION process = {};
    // No console at all for the probe (it writes only to the pipe): a console of its own would be a
    // console host process, and under Wine one whose probe is ended before it has started stays
    // behind, holding whatever this process's output went to.
    if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        result.reason = "cannot start the probe " + program;
        return result;
    }
    KernelHandle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    writeEnd.Reset();  // the child holds the only write end now

    // The pipe is emptied while waiting, so a talkative effect never blocks on a full pipe.
    std::string output;
    // Waits in slices of at most 50 ms, draining after each, until the process ends, cancel is set
    // or the deadline passes. The drain after the wait that saw the exit collects the last output.
    // A timeoutMs of 0 never waits, so the probe ends as timed out.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    DWORD waited = WAIT_TIMEOUT;
    const HANDLE events[] = {process.hProcess, cancel};
    while (waited == WAIT_TIMEOUT) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            break;
        }
        waited = WaitForMultipleObjects(cancel ? 2 : 1, events, FALSE,
                                        static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)));
        output += DrainPipe(readEnd.Get());
    }
    // Anything but the process's own end (cancel, timeout or a failed wait) ends the child and
    // waits up to 5 s for it to go.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        if (waited == WAIT_OBJECT_0 + 1) {
            result.outcome = ProbeOutcome::Cancelled;
            result.reason = "not looked at (the scan was cancelled)";
            return result;
        }
        result.outcome = ProbeOutcome::TimedOut;
        char text[96];
        std::snprintf(text, sizeof text, "did not finish loading within %u seconds (it hangs)",
                      (timeoutMs + 999) / 1000);
        result.reason = text;
        return result;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // RunProbe returns 0 on each of its paths, so a nonzero code comes from EndOnCrash or from the
    // process being ended some other way.
    if (exitCode != 0) {
        result.outcome = ProbeOutcome::Crashed;
        char text[96];
        std::snprintf(text, sizeof text, "crashed while it was loaded (code %08lX)",
                      static_cast<unsigned long>(exitCode));
        result.reason = text;
        return result;
    }
    ReadResultLine(output, result);
    // ownProcess stays true only for an effect found by the other width's program.
    result.ownProcess = result.ownProcess && result.outcome == ProbeOutcome::Effect;
    return result;
}

std::string OtherWidthProgram(const std::string& probeProgram)
{
    const std::size_t slash = probeProgram.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : probeProgram.substr(0, slash);
    const std::string name = slash == std::string::npos ? probeProgram : probeProgram.substr(slash + 1);
    // A 32-bit manager looks in "x64" below its folder: "C:\P\m.exe" gives "C:\P\x64\m.exe".
    if constexpr (kOwnWidth == LibraryKind::Library32) {
        return folder + "\\x64\\" + name;
    }
    // A 64-bit manager looks one folder up: "C:\P\x64\m.exe" gives "C:\P\m.exe". A bare name with
    // no folder gives "..\" followed by the name.
    const std::size_t up = folder.find_last_of("\\/");
    return (up == std::string::npos ? std::string("..") : folder.substr(0, up)) + "\\" + name;
}

std::string OwnProgram()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string UniqueIdText(std::int32_t id)
{
    char text[32];
    const auto value = static_cast<std::uint32_t>(id);
    char chars[5] = {};
    bool printable = true;
    // chars[0] takes the lowest byte. For 0x00000041, 'A' comes first but the three zero bytes are
    // not printable, so only "00000041" is written.
    for (int i = 0; i < 4; ++i) {
        chars[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        printable = printable && std::isprint(static_cast<unsigned char>(chars[i]));
    }
    if (printable) {
        std::snprintf(text, sizeof text, "%08lX (%s)", static_cast<unsigned long>(value), chars);
    } else {
        std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    }
    return text;
}

}  // namespace plex::manager
