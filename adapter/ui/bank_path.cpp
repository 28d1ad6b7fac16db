/*
 * Reads and writes the remembered preset folder as a string value under one fixed
 * HKEY_LOCAL_MACHINE key. Each call opens the key anew and does nothing when it cannot be opened.
 */
#include "bank_path.h"

#include <windows.h>

#include <cstring>

#include "registry_key.h"

namespace plex {

namespace {

constexpr char kKey[] = "Software\\Quorvex\\Dravlin";
constexpr char kValue[] = "BankPath";
constexpr DWORD kMaxPath = 255;

// The key holding BankPath, opened (never created) with full access; null when it does not exist.
void OpenBankKey(RegistryKey& key)
{
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, key.Out());
}

}  // namespace

std::string ReadBankPath()
{
    RegistryKey key;
    OpenBankKey(key);
    if (!key.Get()) {
        return {};
    }
    // The byte past kMaxPath stays zero, so the text ends even when a stored value fills the
    // buffer without a terminator. A value longer than 255 bytes fails the query, so the result is
    // empty.
    char folder[kMaxPath + 1] = {};
    DWORD size = kMaxPath;
    DWORD type = 0;
    if (RegQueryValueExA(key.Get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return std::string(folder, strnlen(folder, kMaxPath));
}

void RememberBankPath(const char* fileName)
{
    const char* lastSlash = std::strrchr(fileName, '\\');
    if (lastSlash == nullptr) {
        return;
    }
    // For "C:\Banks\a.fxb" the folder is "C:\Banks"; a name such as "\a.fxb" stores an empty
    // folder.
    const std::string folder(fileName, static_cast<std::size_t>(lastSlash - fileName));
    RegistryKey key;
    OpenBankKey(key);
    if (key.Get()) {
        // The size counts the terminating zero, as REG_SZ expects.
        RegSetValueExA(key.Get(), kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
    }
}

}  // namespace plex
