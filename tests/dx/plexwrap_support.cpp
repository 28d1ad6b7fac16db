/*
 * Gives the Plexwrap tests a real copy of the built module to work on, and ways to inspect what
 * that module leaves in the registry. ModuleFolder makes a uniquely named temporary folder, copies
 * the module and an optional Plexwrap.ini into it, and deletes the folder's files on destruction.
 * RunRegsvr32 runs regsvr32 against that copy in a child process, while LoadedModule loads a
 * module into the test process itself and resolves its COM exports. The registry helpers read
 * values under HKEY_CLASSES_ROOT, build the filter mapper's instance key from a class's text, and
 * walk whole subtrees for case-insensitive mentions of a class.
 */
#include "plexwrap_support.h"

#include <uuids.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "child_process.h"
#include "plugin_library.h"

namespace plexwrap_test {

std::string BuiltModulePath()
{
    return test::nativePath(KS_PLUGIN_PLEXWRAP);
}

std::string EffectPath(const char* buildPath)
{
    return test::nativePath(buildPath);
}

// When LoadLibraryA fails, the handle stays null and all four export pointers keep their null
// initializers, so callers must check a pointer before calling it.
LoadedModule::LoadedModule(const std::string& path) : module(LoadLibraryA(path.c_str()))
{
    if (!module) {
        return;
    }
    // FARPROC is cast through void* to reach each export's own function pointer type.
    getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    canUnloadNow =
        reinterpret_cast<SimpleExportFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    registerServer = reinterpret_cast<SimpleExportFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    unregisterServer = reinterpret_cast<SimpleExportFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
}

LoadedModule::~LoadedModule()
{
    if (module) {
        FreeLibrary(module);
    }
}

ModuleFolder::ModuleFolder(const std::string& ini)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process ID plus a per-process counter keeps names distinct, e.g. plexwrap-1234-1 and
    // then plexwrap-1234-2 for the second folder in one process.
    static int serial = 0;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%splexwrap-%lu-%d", temp, GetCurrentProcessId(), ++serial);
    folder = name;
    CreateDirectoryA(folder.c_str(), nullptr);
    // FALSE lets the copy overwrite an existing file of that name.
    CopyFileA(BuiltModulePath().c_str(), ModulePath().c_str(), FALSE);
    // An empty ini writes no file at all, so the module runs without any Plexwrap.ini, which
    // differs from an empty one.
    if (!ini.empty()) {
        if (FILE* file = std::fopen((folder + "\\Plexwrap.ini").c_str(), "wb")) {
            std::fwrite(ini.data(), 1, ini.size(), file);
            std::fclose(file);
        }
    }
}

ModuleFolder::~ModuleFolder()
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Only plain files directly in the folder are deleted; subfolders are not descended
            // into, so RemoveDirectoryA succeeds only once the folder holds nothing else.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

bool ModuleFolder::Add(const std::string& source, const std::string& name)
{
    return CopyFileA(source.c_str(), (folder + "\\" + name).c_str(), FALSE) != 0;
}

int RunRegsvr32(const std::string& modulePath, bool unregister)
{
    // The path is quoted so that temporary paths with spaces stay one argument, and /s keeps
    // regsvr32 from showing message boxes, so the child ends unattended.
    return test::ChildProcess(std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" +
                              modulePath + "\"")
        .Wait();
}

std::string ClassesRootValue(const std::string& key, const char* name, bool* found)
{
    // A value longer than 512 bytes, or one of another type, makes RegGetValueA fail; the result
    // is then an empty string and found is false.
    char value[512] = {};
    DWORD size = sizeof value;
    LONG result = RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size);
    if (found) {
        *found = result == ERROR_SUCCESS;
    }
    return result == ERROR_SUCCESS ? std::string(value) : std::string();
}

bool ClassesRootKeyExists(const std::string& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

std::string ClassText(const CLSID& clsid)
{
    WCHAR wide[64] = {};
    StringFromGUID2(clsid, wide, 64);
    char text[64] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

std::string MapperKey(const CLSID& clsid)
{
    // The filter mapper lists each DirectShow filter as CLSID\{category}\Instance\{clsid}.
    return "CLSID\\" + ClassText(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + ClassText(clsid);
}

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// path is only the readable location reported in findings, while name is opened relative to the
// parent handle. Each level is searched by recursion over its subkeys.
void FindMentions(HKEY parent, const std::string& name, const std::string& path, const std::string& wanted,
                  std::vector<std::string>& found)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    if (Lower(name).find(wanted) != std::string::npos) {
        found.push_back(path);
    }
    for (DWORD index = 0;; ++index) {
        char valueName[16384];
        DWORD nameSize = sizeof valueName;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueA(key, index, valueName, &nameSize, nullptr, &type, data, &dataSize);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS) {
            continue;  // data larger than any class's text
        }
        // dataSize counts the terminating null, so text may end in null characters; substring
        // search is unaffected.
        const std::string text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ
                                     ? std::string(reinterpret_cast<const char*>(data), dataSize)
                                     : std::string();
        if (Lower(valueName).find(wanted) != std::string::npos ||
            Lower(text).find(wanted) != std::string::npos) {
            found.push_back(path + "@" + valueName);
        }
    }
    for (DWORD index = 0;; ++index) {
        char subkey[256];
        DWORD size = sizeof subkey;
        // Any error ends the walk of this key, including a subkey name longer than the 256-byte
        // buffer.
        if (RegEnumKeyExA(key, index, subkey, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        FindMentions(key, subkey, path + "\\" + subkey, wanted, found);
    }
    RegCloseKey(key);
}

}  // namespace

std::vector<std::string> RegistryMentions(const std::string& text)
{
    std::vector<std::string> found;
    const std::string wanted = Lower(text);
    // Only these four subtrees are searched; a mention anywhere else is not reported.
    FindMentions(HKEY_CLASSES_ROOT, "CLSID", "HKCR\\CLSID", wanted, found);
    FindMentions(HKEY_CLASSES_ROOT, "Filter", "HKCR\\Filter", wanted, found);
    FindMentions(HKEY_CLASSES_ROOT, "DirectShow\\MediaObjects", "HKCR\\DirectShow\\MediaObjects", wanted,
                 found);
    FindMentions(HKEY_LOCAL_MACHINE, "Software\\Quorvex", "HKLM\\Software\\Quorvex", wanted, found);
    return found;
}

bool MachineKeyExists(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

}  // namespace plexwrap_test
