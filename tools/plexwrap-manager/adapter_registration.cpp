#include "adapter_registration.h"

#include <windows.h>

#include "registry_key.h"
#include "scoped_handle.h"
#include "wrap_config.h"

namespace plex::manager {

const char* const kAdministratorText =
    "Registering Plexwrap.dll needs administrator rights: DirectX hosts find it through "
    "HKEY_LOCAL_MACHINE, which only an administrator may change. Start the manager again with "
    "\"Run as administrator\" (or from a command prompt opened that way). Nothing was changed.";

namespace {

// Whether this process may create classes: the test regsvr32 would fail on silently.
bool MayWriteClasses()
{
    RegistryKey key;
    const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", 0, nullptr, 0,
                                        KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, key.Out(), nullptr);
    return result != ERROR_ACCESS_DENIED;
}

// The module that serves clsid, or empty when the class is not registered.
std::string RegisteredServer(const ClassId& clsid)
{
    const std::string key = "CLSID\\" + ClassText(clsid) + "\\InprocServer32";
    char value[MAX_PATH] = {};
    LONG size = sizeof value;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

RegistrationReport RegisterAdapter(const std::string& adapterPath, bool unregister)
{
    RegistrationReport report;
    const WrapConfig config(adapterPath);
    const std::string& module = config.AdapterPath();
    if (!MayWriteClasses()) {
        report.needsAdministrator = true;
        report.lines.push_back(kAdministratorText);
        return report;
    }
    using Export = HRESULT(STDAPICALLTYPE*)();
    {
        LibraryHandle library(LoadLibraryA(module.c_str()));
        if (!library.Valid()) {
            const DWORD error = GetLastError();
            report.lines.push_back("cannot load " + module +
                                   (error == ERROR_BAD_EXE_FORMAT
                                        ? std::string(": it is of the other width (use the other manager)")
                                        : ": system error " + std::to_string(error)));
            return report;
        }
        const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto call = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(library.Get(), name)));
        if (call == nullptr) {
            report.lines.push_back(module + " has no " + name + ": it is not Plexwrap.dll");
            return report;
        }
        call();
        CoFreeUnusedLibraries();
    }

    report.ok = true;
    for (const PluginConfig& entry : config.Entries()) {
        const std::string filterServer = RegisteredServer(entry.filterClsid);
        const std::string pageServer = RegisteredServer(entry.pageClsid);
        const std::string classes =
            " (filter " + ClassText(entry.filterClsid) + ", page " + ClassText(entry.pageClsid) + ")";
        const bool filterOurs = _stricmp(filterServer.c_str(), module.c_str()) == 0;
        const bool pageOurs = _stricmp(pageServer.c_str(), module.c_str()) == 0;
        std::string line;
        if (unregister) {
            const bool gone = filterServer.empty() && pageServer.empty();
            line =
                (gone ? "removed:        " : "still there:    ") + std::string(entry.displayName) + classes;
            report.ok = report.ok && gone;
        } else if (entry.registerEntry == 0) {
            line = "not registered: " + std::string(entry.displayName) + " (Register=0)";
        } else {
            const bool done = filterOurs && pageOurs;
            line =
                (done ? "registered:     " : "NOT registered: ") + std::string(entry.displayName) + classes;
            if (done && !FileExists(entry.dllPath)) {
                line += "; its effect " + std::string(entry.dllPath) + " is missing";
            }
            report.ok = report.ok && done;
        }
        report.lines.push_back(line);
    }
    return report;
}

}  // namespace plex::manager
