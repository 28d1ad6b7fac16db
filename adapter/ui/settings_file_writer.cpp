/*
 * Writes a preset or bank file through a temporary file, so the chosen path changes only after the
 * host's write succeeded. WriteSettingsFile first makes the temporary file beside the path;
 * WriteThrough lets the host fill it and MoveTo renames it over the path. When no file can be made
 * there, one is made in the system's temporary folder and CopyInPlace copies it over the path.
 * TemporaryFile deletes its file on destruction unless it was moved.
 */
#include "settings_file_writer.h"

#include <string>

#include "file_handle.h"
#include "host_messages.h"
#include "platform.h"
#include "vst_host.h"

namespace plex {

namespace {

using Outcome = SettingsFileResult::Outcome;

std::string FolderOf(const char* path)
{
    const std::string text(path);
    const auto slash = text.find_last_of("\\/");
    if (slash == std::string::npos) {
        return ".";
    }
    // For C:\a\b.fxp this gives C:\a, for \b.fxp the root \, and for a bare b.fxp the current
    // folder ".".
    return slash == 0 ? text.substr(0, 1) : text.substr(0, slash);
}

std::string SystemTemporaryFolder()
{
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // GetTempPathA returns the length without the terminator, or the size it needs when the buffer
    // is too small, so only a length below the buffer's size is a usable path.
    return length > 0 && length < sizeof folder ? std::string(folder) : std::string(".");
}

// The system's error code after a failed call, never 0 (a failure the system did not explain).
DWORD LastError()
{
    const DWORD error = GetLastError();
    return error != 0 ? error : ERROR_WRITE_FAULT;
}

SettingsFileResult Failure(DWORD error)
{
    return {Outcome::Failed, error};
}

// Removes the temporary file unless it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder)
    {
        // With 0 as the unique number, GetTempFileNameA creates an empty file under a new name; on
        // failure the name is cleared so the destructor deletes nothing.
        if (GetTempFileNameA(folder.c_str(), "plx", 0, name) == 0) {
            error = LastError();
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
    DWORD Error() const { return error; }
    const char* Name() const { return name; }
    bool MoveTo(const char* path)
    {
        // The file lies in the path's own folder, so the rename stays on one volume; write-through
        // makes the call return only once the move has reached the disk.
        if (MoveFileExA(name, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            return false;
        }
        name[0] = '\0';
        return true;
    }

private:
    char name[MAX_PATH] = {};
    DWORD error = 0;
};

// The host's file into the temporary file.
SettingsFileResult WriteThrough(VstHost& host, void (VstHost::*save)(std::FILE*),
                                const TemporaryFile& temporary)
{
    FileHandle file(std::fopen(temporary.Name(), "wb"));
    if (!file) {
        return Failure(LastError());
    }
    const auto before = platform::MessagesShown();
    (host.*save)(file.get());
    // Any message shown during the host's write counts as the host's refusal; the temporary file
    // is then discarded by its owner.
    if (platform::MessagesShown() != before) {
        return {Outcome::RefusedByHost, 0};
    }
    const bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    // release hands the stream to fclose so FileHandle does not close it a second time; a failed
    // flush, error flag or close all count as a failed write.
    if (std::fclose(file.release()) != 0 || !written) {
        return Failure(LastError());
    }
    return {Outcome::Written, 0};
}

// The complete temporary file's bytes over the chosen file, in place.
SettingsFileResult CopyInPlace(const TemporaryFile& temporary, const char* path)
{
    FileHandle from(std::fopen(temporary.Name(), "rb"));
    if (!from) {
        return Failure(LastError());
    }
    FileHandle to(std::fopen(path, "wb"));
    if (!to) {
        return Failure(LastError());
    }
    char buffer[4096];
    // The loop stops when fread returns 0, at end of file or on a read error; ferror below tells
    // the two apart.
    for (std::size_t count = 0; (count = std::fread(buffer, 1, sizeof buffer, from.get())) > 0;) {
        if (std::fwrite(buffer, 1, count, to.get()) != count) {
            return Failure(LastError());
        }
    }
    if (std::ferror(from.get()) != 0 || std::fflush(to.get()) != 0 || std::fclose(to.release()) != 0) {
        return Failure(LastError());
    }
    return {Outcome::Written, 0};
}

}  // namespace

SettingsFileResult WriteSettingsFile(VstHost& host, void (VstHost::*save)(std::FILE*), const char* path)
{
    TemporaryFile beside(FolderOf(path));
    if (beside.Created()) {
        SettingsFileResult result = WriteThrough(host, save, beside);
        if (result.outcome == Outcome::Written && !beside.MoveTo(path)) {
            result = Failure(LastError());
        }
        return result;
    }
    // No new file can be made beside the chosen one: written elsewhere first, then in place.
    TemporaryFile elsewhere(SystemTemporaryFolder());
    if (!elsewhere.Created()) {
        // Reports why no file could be made beside the path, not why the second attempt failed.
        return Failure(beside.Error());
    }
    SettingsFileResult result = WriteThrough(host, save, elsewhere);
    if (result.outcome == Outcome::Written) {
        result = CopyInPlace(elsewhere, path);
    }
    return result;
}

void ShowSaveFailure(HWND owner, const char* path, DWORD error)
{
    char reason[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, reason, sizeof reason, nullptr);
    if (length == 0) {
        wsprintfA(reason, "System error %lu.", error);
    }
    const std::string text = std::string("The settings could not be saved to ") + path + ".\n\n" + reason;
    MessageBoxA(owner, text.c_str(), messages::kErrorTitle, MB_OK | MB_ICONERROR);
}

}  // namespace plex
