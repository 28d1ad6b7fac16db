#include "entry_registration.h"

#include <windows.h>

#include "class_id.h"
#include "filter_setup.h"
#include "server_registry.h"

namespace plex {

namespace {

std::string LongForm(const std::string& path)
{
    char longPath[MAX_PATH] = {};
    const DWORD length = GetLongPathNameA(path.c_str(), longPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(longPath) : path;
}

// Served by modulePath, or left without a server.
bool Ours(const ClassId& clsid, const std::string& modulePath)
{
    const std::string server = RegisteredServer(clsid);
    return server.empty() || SameModule(server, modulePath);
}

}  // namespace

std::string RegisteredServer(const ClassId& clsid)
{
    char classText[39];
    ClassIdText(clsid, classText);
    const std::string key = std::string("CLSID\\") + classText + "\\InprocServer32";
    char value[MAX_PATH + 1] = {};
    LONG size = sizeof value - 1;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

bool SameModule(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0 || _stricmp(LongForm(a).c_str(), LongForm(b).c_str()) == 0;
}

void RemoveFilterRegistration(const std::string& modulePath, const ClassId& filterClsid)
{
    if (Ours(filterClsid, modulePath)) {
        // Removing the mapper's entry needs only the class; no filter is created for it.
        const dshow::FilterSetup setup = {&AsClsid(filterClsid), nullptr, 0, 0, nullptr};
        dshow::UnregisterFilterSetup(setup);
        UnregisterServerClass(filterClsid);
    }
}

void RemovePageRegistration(const std::string& modulePath, const ClassId& pageClsid)
{
    if (Ours(pageClsid, modulePath)) {
        UnregisterServerClass(pageClsid);
    }
}

void RemoveEntryRegistration(const std::string& modulePath, const ClassId& filterClsid,
                             const ClassId& pageClsid)
{
    RemoveFilterRegistration(modulePath, filterClsid);
    RemovePageRegistration(modulePath, pageClsid);
}

}  // namespace plex
