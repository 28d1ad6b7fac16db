// Registering and unregistering Plexwrap.dll through its own exports (DllRegisterServer,
// DllUnregisterServer), as regsvr32 would, followed by a look at the registry: the report says for
// every entry whether its classes are now registered (or removed). The adapter's exports always
// answer S_OK, so the registry is the only witness of what they did.
#pragma once

#include <string>
#include <vector>

namespace plex::manager {

struct RegistrationReport {
    bool ok = false;
    bool needsAdministrator = false;  // nothing was attempted: the classes' registry keys are closed to us
    std::vector<std::string> lines;
};

// The explanation shown when administrator rights are missing.
extern const char* const kAdministratorText;

RegistrationReport RegisterAdapter(const std::string& adapterPath, bool unregister);

}  // namespace plex::manager
