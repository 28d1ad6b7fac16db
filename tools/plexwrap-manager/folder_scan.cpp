/*
 * Finds candidate libraries by walking a folder with FindFirstFile, collecting the names that end
 * in .dll, then sorting them without regard to case. ScanFolder probes them one at a time,
 * reporting progress before each probe and stopping on the cancel event. The results keep the
 * candidates' order, without any probe that was cancelled.
 */
#include "folder_scan.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "scoped_handle.h"

namespace plex::manager {

namespace {

bool EndsWithDll(const char* name)
{
    const std::size_t length = std::strlen(name);
    // length > 4 leaves out a file named just ".dll".
    return length > 4 && _stricmp(name + length - 4, ".dll") == 0;
}

void Collect(const std::string& folder, bool recursive, std::vector<std::string>& files)
{
    WIN32_FIND_DATAA found = {};
    SearchHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
    // A folder that cannot be opened adds nothing and is not reported.
    if (!search.Valid()) {
        return;
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // Reparse points such as junctions and linked folders are not followed, which keeps a
            // link loop from recursing without end.
            if (recursive && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                Collect(folder + "\\" + name, recursive, files);
            }
        } else if (EndsWithDll(found.cFileName)) {
            files.push_back(folder + "\\" + name);
        }
    } while (FindNextFileA(search.Get(), &found));
}

}  // namespace

std::vector<std::string> FindCandidates(const std::string& folder, bool recursive)
{
    std::string root = folder;
    while (root.size() > 3 && (root.back() == '\\' || root.back() == '/')) {
        root.pop_back();
    }
    std::vector<std::string> files;
    Collect(root, recursive, files);
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    return files;
}

std::vector<ProbeResult> ScanFolder(const std::string& probeProgram, const std::string& folder,
                                    bool recursive, unsigned timeoutMs, const ScanProgress& progress,
                                    HANDLE cancel)
{
    std::vector<ProbeResult> results;
    const std::vector<std::string> candidates = FindCandidates(folder, recursive);
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        // Cancellation is checked before each candidate; a probe that reports Cancelled is dropped
        // rather than added, so the results hold only finished probes.
        if (cancel && WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0) {
            break;
        }
        if (progress) {
            progress(index, candidates.size(), candidates[index]);
        }
        ProbeResult result = ProbeLibrary(probeProgram, candidates[index], timeoutMs, cancel);
        if (result.outcome == ProbeOutcome::Cancelled) {
            break;
        }
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace plex::manager
