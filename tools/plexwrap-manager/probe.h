// Probing one candidate library: is it a VST 2 effect this width of the adapter can wrap, and what
// is it? Each candidate is loaded in a process of its own (this program started again with
// --probe), so a library that crashes or hangs while it is loaded ends that process, never the
// manager; a library of the other width or no library at all is recognised from its headers. A
// library of the other width is probed by the other width's manager where the setup puts it (in
// "x64\" beside a 32-bit manager, in the folder above a 64-bit one): the adapter runs such an effect
// in a process of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace plex::manager {

struct EffectInfo {
    std::string name;  // the effect's own name, or the file's name without ".dll"
    std::int32_t uniqueId = 0;
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    bool editor = false;
};

enum class ProbeOutcome {
    Effect,       // a VST 2 effect: info is filled in
    Refused,      // loaded, but not a VST 2 effect the adapter accepts (reason says why)
    Crashed,      // the probing process died
    TimedOut,     // the probing process did not answer in time and was ended
    OtherWidth,   // a library of the other width
    NotALibrary,  // no Windows library of this processor
    NotProbed,    // the probing process could not be started
    Cancelled,    // the probe was called off (the probing process was ended)
};

struct ProbeResult {
    std::string file;
    ProbeOutcome outcome = ProbeOutcome::NotProbed;
    EffectInfo info;
    std::string reason;       // why it is skipped; empty for an effect
    bool ownProcess = false;  // an effect of the other width: the adapter runs it in its own process
};

// The other width's manager as the setup installs it beside probeProgram (it may not be there).
std::string OtherWidthProgram(const std::string& probeProgram);

// The child's side: loads path with the adapter's VST host, writes one result line on standard
// output and returns the process's exit code (0). A crash ends the process with the exception code.
int RunProbe(const char* path);

// The manager's side: probes file in a new process of probeProgram (this program's own file),
// ended after timeoutMs, or as soon as cancel (an event; may be null) is set.
ProbeResult ProbeLibrary(const std::string& probeProgram, const std::string& file, unsigned timeoutMs,
                         HANDLE cancel = nullptr);

// This program's own file.
std::string OwnProgram();

// "4B535472 (KSTr)": the identifier in hexadecimal and, when all four bytes are printable, as text.
std::string UniqueIdText(std::int32_t id);

}  // namespace plex::manager
