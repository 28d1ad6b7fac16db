#include "settings_file_writer.h"

#include <windows.h>

#include <string>

#include "file_handle.h"
#include "platform.h"
#include "vst_host.h"

namespace plex {

namespace {

std::string FolderOf(const char* path)
{
    const std::string text(path);
    const auto slash = text.find_last_of("\\/");
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? text.substr(0, 1) : text.substr(0, slash);
}

// Removes the temporary file unless it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder)
    {
        if (GetTempFileNameA(folder.c_str(), "plx", 0, name) == 0) {
            name[0] = '\0';
        }
    }
    ~TemporaryFile()
    {
        if (name[0] != '\0') {
            DeleteFileA(name);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Created() const { return name[0] != '\0'; }
    const char* Name() const { return name; }
    bool MoveTo(const char* path)
    {
        if (MoveFileExA(name, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            return false;
        }
        name[0] = '\0';
        return true;
    }

private:
    char name[MAX_PATH] = {};
};

}  // namespace

bool WriteSettingsFile(VstHost& host, void (VstHost::*save)(std::FILE*), const char* path)
{
    TemporaryFile temporary(FolderOf(path));
    if (!temporary.Created()) {
        return false;
    }
    FileHandle file(std::fopen(temporary.Name(), "wb"));
    if (!file) {
        return false;
    }
    const auto before = platform::MessagesShown();
    (host.*save)(file.get());
    const bool written =
        platform::MessagesShown() == before && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    if (std::fclose(file.release()) != 0 || !written) {
        return false;
    }
    return temporary.MoveTo(path);
}

}  // namespace plex
