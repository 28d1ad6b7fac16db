/*
 * Writes and deletes the COM server registration of one class under HKEY_CLASSES_ROOT\CLSID. Both
 * RegisterServerClass and UnregisterServerClass build the key name "CLSID\{class}" from
 * ClassIdText, so the key one writes is the key the other removes. Removal goes through
 * DeleteTree, which empties each key depth first before deleting it.
 */
#include "server_registry.h"

#include <cstdio>
#include <cstring>

#include "platform.h"
#include "registry_key.h"

namespace plex {

namespace {

constexpr const char* kDebugTitle = "Debug message.";
// Deeper nesting than any COM registration has; a guard against a registry that loops.
constexpr int kMaxDepth = 32;

HRESULT FromWin32(LONG error)
{
    return HRESULT_FROM_WIN32(static_cast<unsigned long>(error));
}

// Each pass asks for subkey index 0, because a successful deletion moves the next subkey into that
// slot. previous holds the last name deleted: getting it again means that deletion failed, and the
// loop stops. At kMaxDepth no further recursion happens, so deeper subkeys stay.
void DeleteTree(HKEY parent, const char* name, int depth)
{
    RegistryKey key;
    LONG opened = RegOpenKeyExA(parent, name, 0, MAXIMUM_ALLOWED, key.Out());
    if (opened != ERROR_SUCCESS) {
        // A key that does not exist is the normal result of unregistering twice, so it shows no
        // message.
        if (opened != ERROR_FILE_NOT_FOUND && opened != ERROR_INVALID_HANDLE) {
            platform::ShowMessage("ESK: Open base key failed.", kDebugTitle, platform::MessageStyle::Plain);
        }
        return;
    }
    char previous[MAX_PATH] = {};
    for (;;) {
        char subkey[MAX_PATH] = {};
        LONG enumerated = RegEnumKeyA(key.Get(), 0, subkey, sizeof subkey);
        if (enumerated == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (enumerated != ERROR_SUCCESS) {
            platform::ShowMessage("ESK: Enum subkey failed.", kDebugTitle, platform::MessageStyle::Plain);
            break;
        }
        if (previous[0] && std::strcmp(previous, subkey) == 0) {
            break;  // the last deletion failed: the same subkey would come back forever
        }
        if (depth >= kMaxDepth) {
            break;
        }
        DeleteTree(key.Get(), subkey, depth + 1);
        std::strcpy(previous, subkey);
    }
    // The key is deleted through its parent once its subkeys are gone. The result is not checked:
    // a failure shows only as a repeated name in the caller's loop.
    RegDeleteKeyA(parent, name);
}

}  // namespace

void ClassIdText(const ClassId& clsid, char (&text)[39])
{
    // The text is 38 characters (32 hex digits, 4 hyphens, 2 braces) plus the terminator, which
    // fills all 39 bytes.
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(clsid.data1), clsid.data2, clsid.data3, clsid.data4[0],
                  clsid.data4[1], clsid.data4[2], clsid.data4[3], clsid.data4[4], clsid.data4[5],
                  clsid.data4[6], clsid.data4[7]);
}

HRESULT RegisterServerClass(const ClassId& clsid, const char* friendlyName, const char* modulePath)
{
    char classText[39];
    ClassIdText(clsid, classText);
    // "CLSID\" (6 characters) plus the 38-character class and the terminator makes 45 bytes,
    // within 64.
    char keyName[64];
    std::snprintf(keyName, sizeof keyName, "CLSID\\%s", classText);

    RegistryKey key;
    LONG error = RegCreateKeyA(HKEY_CLASSES_ROOT, keyName, key.Out());
    if (error != ERROR_SUCCESS) {
        return FromWin32(error);
    }
    error =
        RegSetValueA(key.Get(), nullptr, REG_SZ, friendlyName, static_cast<DWORD>(std::strlen(friendlyName)));
    if (error != ERROR_SUCCESS) {
        return FromWin32(error);
    }
    RegistryKey server;
    error = RegCreateKeyA(key.Get(), "InprocServer32", server.Out());
    if (error != ERROR_SUCCESS) {
        return FromWin32(error);
    }
    error =
        RegSetValueA(server.Get(), nullptr, REG_SZ, modulePath, static_cast<DWORD>(std::strlen(modulePath)));
    if (error != ERROR_SUCCESS) {
        return FromWin32(error);
    }
    static const char kBoth[] = "Both";
    error = RegSetValueExA(server.Get(), "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBoth),
                           sizeof kBoth);
    return FromWin32(error);
}

void UnregisterServerClass(const ClassId& clsid)
{
    char classText[39];
    ClassIdText(clsid, classText);
    char keyName[64];
    std::snprintf(keyName, sizeof keyName, "CLSID\\%s", classText);
    DeleteTree(HKEY_CLASSES_ROOT, keyName, 0);
}

}  // namespace plex
