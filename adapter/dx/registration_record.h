// The record of what one adapter module has registered: for every entry its registration wrote, the
// filter and page classes and the entry's name, kept in the registry under
//
//   HKEY_LOCAL_MACHINE\Software\Quorvex\Plexwrap\Registered\<module path>\{filter class}
//       Page = "{page class}"   Name = "the entry's name"   [Dmo = "{media object class}"]
//
// (the module path in its long form, each "\" written as "/", as a key's name cannot hold one). An
// entry removed from Plexwrap.ini after it was registered is found here, so that registering again
// and unregistering remove its classes too. Each width of Windows keeps its own record, in the same
// registry view as the classes it describes.
#pragma once

#include <string>
#include <vector>

#include "plugin_config.h"

namespace plex {

struct RecordedEntry {
    ClassId filterClsid = {};
    ClassId pageClsid = {};
    std::string name;
    bool hasDmo = false;  // the entry's media object face was registered too
    ClassId dmoClsid = {};
};

// What modulePath registered, in no particular order; empty when nothing is recorded.
std::vector<RecordedEntry> ReadRegistrationRecord(const std::string& modulePath);
// Adds or replaces the entry of entry.filterClsid; false when the registry refused.
bool RecordRegistration(const std::string& modulePath, const RecordedEntry& entry);
// Drops the entry of filterClsid from the record.
void ForgetRegistration(const std::string& modulePath, const ClassId& filterClsid);
// Removes the module's record, and the keys above it that are left empty.
void ClearRegistrationRecord(const std::string& modulePath);

// The record's key for modulePath, below HKEY_LOCAL_MACHINE.
std::string RegistrationRecordKey(const std::string& modulePath);

}  // namespace plex
