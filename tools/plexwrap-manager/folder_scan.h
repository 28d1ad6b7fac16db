// Scanning a folder for VST 2 effects: every ".dll" file in it (and, on request, in its subfolders)
// is probed on its own, in file-name order.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "probe.h"

namespace plex::manager {

inline constexpr unsigned kDefaultProbeTimeoutMs = 10000;

// The ".dll" files under folder, sorted by path (without regard to case).
std::vector<std::string> FindCandidates(const std::string& folder, bool recursive);

// Hears of each candidate before it is probed: its number (from 0), the number of candidates and
// its path.
using ScanProgress = std::function<void(std::size_t index, std::size_t count, const std::string& file)>;

// Probes every candidate in turn; progress may be empty. When cancel (an event; may be null) is
// set, the probe under way is ended and the scan stops: the results are those of the candidates
// probed until then.
std::vector<ProbeResult> ScanFolder(const std::string& probeProgram, const std::string& folder,
                                    bool recursive, unsigned timeoutMs, const ScanProgress& progress = {},
                                    HANDLE cancel = nullptr);

}  // namespace plex::manager
