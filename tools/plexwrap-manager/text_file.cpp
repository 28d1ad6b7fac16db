/*
 * Reads and replaces whole text files, turning system error codes into readable text. A
 * replacement is written to a ".new" file beside the target, flushed and closed, then moved over
 * the target. A refusal for the file itself is reported through denied.
 */
#include "text_file.h"

#include <windows.h>

#include <cstdio>

#include "scoped_handle.h"

namespace plex::manager {

namespace {

std::string SystemText(DWORD code)
{
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    std::string result = text;
    // FormatMessageA ends its text with a line break, which is trimmed so the number can follow;
    // code 5 gives its message then " (error 5)". An unknown code gives "error N" alone.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
        result.pop_back();
    }
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
    return result.empty() ? number : result + " (" + number + ")";
}

// Access was refused for the file at path itself, not because a folder stands in its place.
bool Refused(DWORD code, const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Opening a folder as a file also gives ERROR_ACCESS_DENIED, so a path that exists as a folder
    // does not count as refused.
    return code == ERROR_ACCESS_DENIED &&
           (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
}

}  // namespace

bool ReadTextFile(const std::string& path, std::string& text)
{
    text.clear();
    KernelHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        // A missing file or folder is not a failure: the text stays empty and true is returned.
        // Any other open failure returns false.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    return true;
}

bool ReplaceTextFile(const std::string& path, const std::string& text, std::string& error, bool& denied)
{
    denied = false;
    const std::string temporary = path + ".new";
    {
        KernelHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) {
            const DWORD code = GetLastError();
            denied = Refused(code, temporary);
            error = "cannot create " + temporary + ": " + SystemText(code);
            return false;
        }
        DWORD written = 0;
        const bool complete =
            WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size() && FlushFileBuffers(file.Get());
        // Read before Reset, whose CloseHandle may change the last error.
        const DWORD code = GetLastError();
        if (!file.Reset() || !complete) {
            DeleteFileA(temporary.c_str());
            error = "cannot write " + temporary + ": " + SystemText(code);
            return false;
        }
    }
    // The target is replaced only after the whole text is on disk, so any failure before this
    // leaves the old file untouched.
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileA(temporary.c_str());
        denied = Refused(code, path);
        error = "cannot replace " + path + ": " + SystemText(code);
        return false;
    }
    return true;
}

}  // namespace plex::manager
