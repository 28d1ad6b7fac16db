#include "plexwrap_support.h"

#include <uuids.h>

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

LoadedModule::LoadedModule(const std::string& path) : module(LoadLibraryA(path.c_str()))
{
    if (!module) {
        return;
    }
    // GetProcAddress gives every export as FARPROC; each is called with its own documented type.
    const auto find = [this](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name));
    };
    getClassObject = reinterpret_cast<GetClassObjectFn>(find("DllGetClassObject"));
    canUnloadNow = reinterpret_cast<SimpleExportFn>(find("DllCanUnloadNow"));
    registerServer = reinterpret_cast<SimpleExportFn>(find("DllRegisterServer"));
    unregisterServer = reinterpret_cast<SimpleExportFn>(find("DllUnregisterServer"));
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
    static int serial = 0;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%splexwrap-%lu-%d", temp, GetCurrentProcessId(), ++serial);
    folder = name;
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyFileA(BuiltModulePath().c_str(), ModulePath().c_str(), FALSE);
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
    return test::ChildProcess(std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" +
                              modulePath + "\"")
        .Wait();
}

std::string ClassesRootValue(const std::string& key, const char* name, bool* found)
{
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
    return "CLSID\\" + ClassText(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + ClassText(clsid);
}

}  // namespace plexwrap_test
