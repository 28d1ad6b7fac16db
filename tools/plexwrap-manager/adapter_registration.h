// Registering and unregistering Plexwrap.dll through its own exports (DllRegisterServer,
// DllUnregisterServer), as regsvr32 would, followed by a look at the registry: the report says for
// every entry whether its classes are now registered (or removed). The adapter's exports always
// answer S_OK, so the registry is the only witness of what they did.
#pragma once

#include <string>
#include <vector>

#include "plugin_config.h"

namespace plex::manager {

struct RegistrationReport {
    bool ok = false;
    bool needsAdministrator = false;  // nothing was attempted: the classes' registry keys are closed to us
    std::vector<std::string> lines;
};

// The explanation shown when administrator rights are missing.
extern const char* const kAdministratorText;

RegistrationReport RegisterAdapter(const std::string& adapterPath, bool unregister);

// Whether this process may change the classes' registry keys (administrator rights).
bool MayRegister();

struct EntryUnregistration {
    bool registered = false;  // the adapter had registered the entry's classes
    bool ok = true;           // false: they are still registered (message says why)
    bool needsAdministrator = false;
    std::string message;
};

// Removes what the adapter at adapterPath registered for one of its entries: the filter's entry in
// the filter mapper, the COM keys of both classes, the media object face's DMO registration and keys and the
// entry's line in the adapter's record of what it registered. Classes another module serves now are left
// alone; nothing is done (and registered is false) when the adapter has no registration of the entry.
EntryUnregistration UnregisterEntry(const std::string& adapterPath, const ClassId& filterClsid,
                                    const ClassId& pageClsid, const ClassId& dmoClsid);

}  // namespace plex::manager
