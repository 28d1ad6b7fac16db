/*
 * Test helpers that start the manager as a child process, reading its standard output and error
 * through one pipe, pick lines out of that text and read files whole. TempTree makes a folder
 * under the temporary folder, named from the process id and a counter, copies built files or
 * writes text into it, and removes it recursively when destroyed. FillScanFolder uses it to lay
 * out the libraries a scan test expects to find or skip.
 */
#include "manager_support.h"

#include <windows.h>

#include <cstdio>

#include "plugin_library.h"

namespace manager_test {

namespace {

// Depth first: files are deleted, subfolders emptied by recursion, and then the folder itself is
// removed; failures are ignored.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Skipping these entries keeps the recursion from climbing back into the same or the
            // parent folder.
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // Clears attributes such as read-only, which would otherwise make DeleteFileA
                // fail.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

ManagerRun RunManager(const std::string& args)
{
    return RunManagerAt(test::nativePath(KS_MANAGER), args);
}

ManagerRun RunManagerAt(const std::string& program, const std::string& args)
{
    ManagerRun run;
    // The pipe handles are created inheritable so that the child can get the write end.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return run;
    }
    // The read end is then made non-inheritable, so the child holds only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    // The program path is quoted as the command's first word so paths with spaces stay one
    // argument.
    std::string command = "\"" + program + "\" " + args;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // Closed here straight after start: once the child exits, no write end is left open, so
    // ReadFile returns false or zero bytes and the loop ends instead of blocking.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            run.output.append(buffer, read);
        }
        // Waits up to 120 seconds; if the child still runs, GetExitCodeProcess reports
        // STILL_ACTIVE (259) as the status.
        WaitForSingleObject(process.hProcess, 120000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}

std::string LineWith(const std::string& output, const std::string& needle)
{
    const std::size_t at = output.find(needle);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = output.rfind('\n', at);
    const std::size_t end = output.find('\n', at);
    // For "a\nxy needle z\nb" this gives "xy needle z"; when the needle is on the first line,
    // start is npos and end - start - 1 wraps round to end, the length from 0. A CR before the
    // newline stays in the line.
    return output.substr(start == std::string::npos ? 0 : start + 1,
                         end == std::string::npos ? std::string::npos : end - start - 1);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadFileText(const std::string& path)
{
    std::string text;
    // Binary mode keeps CRLF as written; a file that cannot be opened gives an empty string.
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, read);
        }
        std::fclose(file);
    }
    return text;
}

TempTree::TempTree()
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    char name[MAX_PATH];
    // GetTempPathA ends with a backslash, so the name is joined without one; the counter keeps
    // successive trees of one process apart.
    std::snprintf(name, sizeof name, "%splexwrap-manager-%lu-%d", temp, GetCurrentProcessId(), ++serial);
    root = name;
    CreateDirectoryA(root.c_str(), nullptr);
}

TempTree::~TempTree()
{
    RemoveTree(root);
}

std::string TempTree::Copy(const char* buildPath, const std::string& name)
{
    const std::string target = root + "\\" + name;
    // Creates each folder on the way: for "Sub\\Deeper\\Editor.dll" it makes root\Sub then
    // root\Sub\Deeper; the search starts past the root so its own separators are skipped.
    for (std::size_t slash = target.find('\\', root.size() + 1); slash != std::string::npos;
         slash = target.find('\\', slash + 1)) {
        CreateDirectoryA(target.substr(0, slash).c_str(), nullptr);
    }
    // FALSE lets the copy overwrite a file already there.
    CopyFileA(test::nativePath(buildPath).c_str(), target.c_str(), FALSE);
    return target;
}

std::string TempTree::Write(const std::string& name, const std::string& text)
{
    const std::string target = root + "\\" + name;
    // No folders are created here, so name must lie in a folder that exists already.
    if (FILE* file = std::fopen(target.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return target;
}

// The five effects, a third-party-like one and everything that must be skipped.
void FillScanFolder(TempTree& tree)
{
    tree.Copy(KS_PLUGIN_KSTREMOLO, "KSTremolo.dll");
    tree.Copy(KS_PLUGIN_KSLOFI, "KSLoFi.dll");
    tree.Copy(KS_PLUGIN_KSOVERDRIVE, "KSOverdrive.dll");
    tree.Copy(KS_PLUGIN_CAROMEL, "Caromel.dll");
    tree.Copy(KS_PLUGIN_VORLUNE, "Vorlune.dll");
    tree.Copy(KS_PLUGIN_MF_THIRD_PARTY, "Chorus.dll");
    tree.Copy(KS_PLUGIN_MF_CRASH_IN_THREAD, "Crasher.dll");
    tree.Copy(KS_PLUGIN_MF_HANG_IN_MAIN, "Hanger.dll");
    tree.Copy(KS_PLUGIN_FX_NO_ENTRY, "Helper.dll");
    tree.Copy(KS_OTHER_WIDTH, "OtherWidth.dll");
    // Written as text rather than copied, so the scan meets a .dll that is not a library.
    tree.Write("Readme.dll", "not a library at all\r\n");
    // Two folders deep, so it is found only when subfolders are scanned.
    tree.Copy(KS_PLUGIN_FX_EDITOR, "Sub\\Deeper\\Editor.dll");
}

}  // namespace manager_test
