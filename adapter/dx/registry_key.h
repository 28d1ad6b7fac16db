// RegistryKey: an open registry key, closed when the object goes.
#pragma once

#include <windows.h>

namespace plex {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (key) {
            RegCloseKey(key);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // For the functions that open or create a key.
    HKEY* Out() { return &key; }
    HKEY Get() const { return key; }

private:
    HKEY key = nullptr;
};

}  // namespace plex
