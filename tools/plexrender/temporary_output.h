// TemporaryOutput: a new file under a unique temporary name in the folder of its final path, so
// that an output is either complete under its final name or not there at all, and a file already
// at the final path is replaced only by a complete one. The temporary file is removed unless
// Commit() renamed it into place.
#pragma once

#include <string>

namespace plexrender {

class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string& finalPath);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool Created() const { return !path.empty(); }
    // The system's reason (errno) when the file could not be created or renamed; 0 otherwise.
    int Failure() const { return failure; }
    const std::string& Path() const { return path; }

    // Gives the file the usual permissions and renames it to the final path; false when that fails.
    bool Commit();

private:
    std::string finalPath;
    std::string path;
    int failure = 0;
};

}  // namespace plexrender
