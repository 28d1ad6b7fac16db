// Helpers of the Plexwrap tests: the built module loaded for real (LoadLibrary and its exports), a
// throwaway folder holding a copy of the module with an optional Plexwrap.ini, regsvr32 run as its
// own process, and registry reads.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace plexwrap_test {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using SimpleExportFn = HRESULT(STDAPICALLTYPE*)();

// The built Plexwrap.dll as the loader wants its path.
std::string BuiltModulePath();
// A built effect's path (from a KS_PLUGIN_ definition) as the loader wants it.
std::string EffectPath(const char* buildPath);

// A module loaded with LoadLibraryA and its four COM exports; freed when it goes.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    HMODULE Handle() const { return module; }
    GetClassObjectFn getClassObject = nullptr;
    SimpleExportFn canUnloadNow = nullptr;
    SimpleExportFn registerServer = nullptr;
    SimpleExportFn unregisterServer = nullptr;

private:
    HMODULE module = nullptr;
};

// A fresh folder under the temporary directory with a copy of Plexwrap.dll (and, when ini is not
// empty, a Plexwrap.ini with that text); removed with its files when it goes.
class ModuleFolder {
public:
    explicit ModuleFolder(const std::string& ini = "");
    ~ModuleFolder();
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

    const std::string& Folder() const { return folder; }
    std::string ModulePath() const { return folder + "\\Plexwrap.dll"; }
    // Copies a file into the folder under name.
    bool Add(const std::string& source, const std::string& name);

private:
    std::string folder;
};

// Runs "regsvr32 /s [/u] module" as a process of its own and returns its exit code (or -1 when it
// cannot be started).
int RunRegsvr32(const std::string& modulePath, bool unregister);

// The string value name (empty: the default value) of HKEY_CLASSES_ROOT\key; found is false when
// the key or value is missing.
std::string ClassesRootValue(const std::string& key, const char* name, bool* found = nullptr);
bool ClassesRootKeyExists(const std::string& key);

// "{...}" in upper case, as the registry names classes.
std::string ClassText(const CLSID& clsid);
// HKEY_CLASSES_ROOT-relative key of the filter mapper's entry for clsid.
std::string MapperKey(const CLSID& clsid);

// Every place the registration of a class could leave behind that names text (a class in its
// registry form, say), without regard to case: keys and string values anywhere under
// HKEY_CLASSES_ROOT\CLSID (the COM server keys, the filter categories' instances),
// HKEY_CLASSES_ROOT\Filter and HKEY_CLASSES_ROOT\DirectShow\MediaObjects (the DMO registrations), and under
// HKEY_LOCAL_MACHINE\Software\Quorvex (the adapter's record of what it registered). Each finding is the key's
// path, with the value's name after "@".
std::vector<std::string> RegistryMentions(const std::string& text);
// Whether HKEY_LOCAL_MACHINE\key exists.
bool MachineKeyExists(const std::string& key);

}  // namespace plexwrap_test
