/*
 * Keeps each module's registration record under HKEY_LOCAL_MACHINE, where each recorded entry is a
 * subkey named after its filter class, with the page class, the name and an optional media object
 * class as string values. Reading parses these back and skips subkeys that are not class
 * identifiers. Forgetting one entry or clearing the module deletes whole subtrees depth first,
 * then removes the keys above that are left empty, innermost first.
 */
#include "registration_record.h"

#include <windows.h>

#include <cstring>

#include "class_id.h"
#include "registry_key.h"
#include "server_registry.h"

namespace plex {

namespace {

constexpr const char* kRecordRoot = "Software\\Quorvex\\Plexwrap\\Registered";
// The keys above each module's record, innermost first; each goes when it is left empty.
constexpr const char* kRecordParents[] = {"Software\\Quorvex\\Plexwrap\\Registered",
                                          "Software\\Quorvex\\Plexwrap", "Software\\Quorvex"};

// Widens the ANSI text and lets CLSIDFromString judge it; id is written only on success, so a
// caller's default survives a failed parse.
bool ParseClassId(const char* text, ClassId& id)
{
    WCHAR wide[64] = {};
    CLSID parsed = {};
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64) <= 0 || FAILED(CLSIDFromString(wide, &parsed))) {
        return false;
    }
    id = AsClassId(parsed);
    return true;
}

std::string StringValue(HKEY key, const char* name)
{
    char value[MAX_PATH] = {};
    DWORD type = 0;
    // The size is one byte short of the zeroed buffer, so a stored string that lacks its
    // terminator still ends in one; a missing value, one longer than that, or one not of type
    // REG_SZ yields an empty string.
    DWORD size = sizeof value - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return value;
}

bool SetString(HKEY key, const char* name, const std::string& value)
{
    // The stored size includes the terminator.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// Deletes key below parent with everything in it.
void DeleteKeyTree(HKEY parent, const char* name)
{
    {
        RegistryKey key;
        if (RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_WRITE, key.Out()) != ERROR_SUCCESS) {
            return;
        }
        // Enumerated again after every deletion; a subkey that survives ends the loop.
        char previous[MAX_PATH] = {};
        for (;;) {
            char subkey[MAX_PATH] = {};
            if (RegEnumKeyA(key.Get(), 0, subkey, sizeof subkey) != ERROR_SUCCESS ||
                std::strcmp(previous, subkey) == 0) {
                break;
            }
            DeleteKeyTree(key.Get(), subkey);
            std::strcpy(previous, subkey);
        }
    }
    // The inner scope has closed the key's handle by now; RegDeleteKeyA deletes only a key without
    // subkeys, which is why the recursion removed them first.
    RegDeleteKeyA(parent, name);
}

// Deletes the key when it holds neither subkeys nor values.
void DeleteIfEmpty(const char* name)
{
    {
        RegistryKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
            return;
        }
        DWORD subkeys = 0;
        DWORD values = 0;
        // A failed query is treated like a non-empty key, so the key stays.
        if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            subkeys != 0 || values != 0) {
            return;
        }
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, name);
}

std::string ModuleKeyName(const std::string& modulePath)
{
    char longPath[MAX_PATH] = {};
    const DWORD length = GetLongPathNameA(modulePath.c_str(), longPath, MAX_PATH);
    // GetLongPathNameA returns 0 on failure and the needed size when the buffer is too small, so
    // only 0 < length < MAX_PATH means longPath holds the whole long form; otherwise the path is
    // used as given.
    std::string name = length > 0 && length < MAX_PATH ? std::string(longPath) : modulePath;
    // For example, C:\fx\a.dll becomes C:/fx/a.dll, one key name rather than a path of nested
    // keys.
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    return name;
}

std::string ClassKeyName(const ClassId& clsid)
{
    char text[39];
    ClassIdText(clsid, text);
    return text;
}

}  // namespace

std::string RegistrationRecordKey(const std::string& modulePath)
{
    return std::string(kRecordRoot) + "\\" + ModuleKeyName(modulePath);
}

std::vector<RecordedEntry> ReadRegistrationRecord(const std::string& modulePath)
{
    std::vector<RecordedEntry> entries;
    RegistryKey record;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RegistrationRecordKey(modulePath).c_str(), 0, KEY_READ,
                      record.Out()) != ERROR_SUCCESS) {
        return entries;
    }
    // Indexes simply rise because nothing is deleted here; the first failed enumeration, normally
    // ERROR_NO_MORE_ITEMS, ends the loop.
    for (DWORD index = 0;; ++index) {
        char name[MAX_PATH] = {};
        if (RegEnumKeyA(record.Get(), index, name, sizeof name) != ERROR_SUCCESS) {
            break;
        }
        RecordedEntry entry;
        RegistryKey key;
        // Subkeys whose names are not class identifiers, or that cannot be opened, are skipped.
        if (!ParseClassId(name, entry.filterClsid) ||
            RegOpenKeyExA(record.Get(), name, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
            continue;
        }
        if (!ParseClassId(StringValue(key.Get(), "Page").c_str(), entry.pageClsid)) {
            entry.pageClsid = entry.filterClsid;  // at least the filter's own keys are found again
        }
        entry.name = StringValue(key.Get(), "Name");
        entry.hasDmo = ParseClassId(StringValue(key.Get(), "Dmo").c_str(), entry.dmoClsid);
        entries.push_back(entry);
    }
    return entries;
}

bool RecordRegistration(const std::string& modulePath, const RecordedEntry& entry)
{
    const std::string name = RegistrationRecordKey(modulePath) + "\\" + ClassKeyName(entry.filterClsid);
    RegistryKey key;
    // Creates the key and any missing keys above it, or opens an existing one, so recording an
    // entry again overwrites its values.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    if (!SetString(key.Get(), "Page", ClassKeyName(entry.pageClsid)) ||
        !SetString(key.Get(), "Name", entry.name)) {
        return false;
    }
    if (entry.hasDmo) {
        return SetString(key.Get(), "Dmo", ClassKeyName(entry.dmoClsid));
    }
    // Without a media object face, a Dmo value left by an earlier recording goes; its absence is
    // no failure.
    RegDeleteValueA(key.Get(), "Dmo");
    return true;
}

void ForgetRegistration(const std::string& modulePath, const ClassId& filterClsid)
{
    const std::string record = RegistrationRecordKey(modulePath);
    {
        // Scoped so that the record key is closed before DeleteIfEmpty may delete it.
        RegistryKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, record.c_str(), 0, KEY_READ | KEY_WRITE, key.Out()) !=
            ERROR_SUCCESS) {
            return;
        }
        DeleteKeyTree(key.Get(), ClassKeyName(filterClsid).c_str());
    }
    DeleteIfEmpty(record.c_str());
    for (const char* parent : kRecordParents) {
        DeleteIfEmpty(parent);
    }
}

void ClearRegistrationRecord(const std::string& modulePath)
{
    {
        RegistryKey root;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordRoot, 0, KEY_READ | KEY_WRITE, root.Out()) ==
            ERROR_SUCCESS) {
            DeleteKeyTree(root.Get(), ModuleKeyName(modulePath).c_str());
        }
    }
    // Innermost first, so that a key emptied by deleting its child is already seen as empty when
    // its own parent is checked.
    for (const char* parent : kRecordParents) {
        DeleteIfEmpty(parent);
    }
}

}  // namespace plex
