// Scanning a folder for VST 2 effects: every ".dll" file in it (and, on request, in its subfolders)
// is probed on its own, in file-name order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "probe.h"

namespace plex::manager {

inline constexpr unsigned kDefaultProbeTimeoutMs = 10000;

// The ".dll" files under folder, sorted by path (without regard to case).
std::vector<std::string> FindCandidates(const std::string& folder, bool recursive);

// Probes every candidate; progress (may be empty) hears of each file before it is probed.
std::vector<ProbeResult> ScanFolder(const std::string& probeProgram, const std::string& folder,
                                    bool recursive, unsigned timeoutMs,
                                    const std::function<void(const std::string&)>& progress = {});

// Empty when folder is a folder that can be scanned; otherwise what is wrong with it and what to do,
// as one sentence: it does not exist, or it is a file.
std::string FolderProblem(const std::string& folder);

}  // namespace plex::manager
