/*
 * Looks up and removes the COM, filter mapper and DMO registrations of an entry's classes, and
 * registers its media object class. Every removal first asks Ours, which reads the class's
 * InprocServer32 value from HKEY_CLASSES_ROOT and compares it with the module's path. The
 * comparison ignores case and tries the texts as given before their long forms, so a class another
 * module now serves keeps its keys. An empty server value also counts as ours, so the remains of
 * an earlier partial removal are cleared too.
 */
#include "entry_registration.h"

#include <windows.h>

#include <dmoreg.h>
#include <uuids.h>

#include "class_id.h"
#include "filter_setup.h"
#include "server_registry.h"

namespace plex {

namespace {

// Expands a short path. When the call fails (length 0) or the result would not fit (length at or
// above MAX_PATH, the size it needs), the path is returned unchanged, so a file that no longer
// exists still compares by its text.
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
    // A braced class text is 38 characters plus its zero.
    char classText[39];
    ClassIdText(clsid, classText);
    const std::string key = std::string("CLSID\\") + classText + "\\InprocServer32";
    // The buffer keeps one byte spare beyond the size passed and starts zeroed, so the value ends
    // in a zero even when the stored string fills the room.
    char value[MAX_PATH + 1] = {};
    LONG size = sizeof value - 1;
    // Any failure, a missing key included, gives an empty string.
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

bool SameModule(const std::string& a, const std::string& b)
{
    // The texts are compared first, so an exact match needs no file system call.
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

// Fails with the COM registration's error before any DMO registration is made.
HRESULT RegisterDmoClass(const ClassId& clsid, const char* name, const char* friendlyName,
                         const char* modulePath)
{
    const HRESULT server = RegisterServerClass(clsid, friendlyName, modulePath);
    if (FAILED(server)) {
        return server;
    }
    WCHAR wide[64] = {};
    // At most 63 wide characters are written, so the 64th stays zero.
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 63);
    const DMO_PARTIAL_MEDIATYPE types[] = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
                                           {MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT}};
    constexpr DWORD kTypes = sizeof types / sizeof types[0];
    // The same two types, PCM and IEEE float audio, are listed as both input and output.
    return DMORegister(wide, AsClsid(clsid), DMOCATEGORY_AUDIO_EFFECT, 0, kTypes, types, kTypes, types);
}

void RemoveDmoRegistration(const std::string& modulePath, const ClassId& dmoClsid)
{
    if (Ours(dmoClsid, modulePath)) {
        // The DMO registration goes before the COM keys, the same order as the filter's removal.
        DMOUnregister(AsClsid(dmoClsid), DMOCATEGORY_AUDIO_EFFECT);
        UnregisterServerClass(dmoClsid);
    }
}

}  // namespace plex
