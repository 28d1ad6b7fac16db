// Helpers of the manager's tests: the manager run as a program with its output read, a throwaway
// folder tree, and small text helpers.
#pragma once

#include <string>

namespace manager_test {

struct ManagerRun {
    int status = -1;
    std::string output;
};

// Runs the built plexwrap-manager with args and collects what it writes on standard output and error.
ManagerRun RunManager(const std::string& args);
// The same with a copy of a manager (program: its file).
ManagerRun RunManagerAt(const std::string& program, const std::string& args);

// The output line that contains needle, or empty.
std::string LineWith(const std::string& output, const std::string& needle);
bool Contains(const std::string& text, const std::string& part);
std::string ReadFileText(const std::string& path);

// A throwaway folder tree under the temporary folder, removed with everything in it.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return root; }
    // Copies a built file (a path of the build) to name, a path below the root; returns its path.
    std::string Copy(const char* buildPath, const std::string& name);
    // Writes text into name below the root; returns its path.
    std::string Write(const std::string& name, const std::string& text);

private:
    std::string root;
};

// Fills tree with our five effects, a third-party-like effect (Chorus.dll) and libraries that must
// be skipped: Crasher.dll (crashes), Hanger.dll (hangs), Helper.dll (no VST entry point),
// OtherWidth.dll, Readme.dll (text); and Sub\Deeper\Editor.dll, found only with the subfolders.
void FillScanFolder(TempTree& tree);

}  // namespace manager_test
