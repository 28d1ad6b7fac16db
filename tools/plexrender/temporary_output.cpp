/*
 * Makes an empty private file with mkstemp in the final path's folder and closes it so a writer
 * can reopen it by name. Commit then renames it into place, or the destructor deletes it. An empty
 * path marks both a failed creation and a committed file.
 */
#include "temporary_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace plexrender {

TemporaryOutput::TemporaryOutput(const std::string& finalPath) : finalPath(finalPath)
{
    const auto slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : finalPath.substr(0, slash);
    std::string pattern = folder + "/.plexrender-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        close(fd);
        path = pattern;
    } else {
        failure = errno;
    }
}

TemporaryOutput::~TemporaryOutput()
{
    if (!path.empty()) {
        std::remove(path.c_str());
    }
}

bool TemporaryOutput::Commit()
{
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the mask returned by umask(0) is put back at once;
    // with a mask of 022 the file gets 0644.
    umask(mask);
    chmod(path.c_str(), 0666 & ~mask);
    if (std::rename(path.c_str(), finalPath.c_str()) != 0) {
        failure = errno;
        return false;
    }
    path.clear();
    return true;
}

}  // namespace plexrender
