// Removing one entry's registration while other modules may have taken its classes over since: the
// filter mapper's entry and the COM server keys of the filter and page classes go only where those
// classes are still served by the module that registered them (or by no module at all, the remains
// of an earlier removal). Used for the entries a module recorded but no longer lists, and by the
// manager when it removes an entry from Plexwrap.ini.
#pragma once

#include <windows.h>

#include <string>

#include "plugin_config.h"

namespace plex {

// The module named by HKEY_CLASSES_ROOT\CLSID\{class}\InprocServer32; empty when there is none.
std::string RegisteredServer(const ClassId& clsid);
// Whether two module paths name the same file (long and short forms and case aside).
bool SameModule(const std::string& a, const std::string& b);

// Removes a filter class that modulePath registered: its filter mapper entry and its COM keys, unless
// another module serves the class now. Needs COM on the calling thread (the filter mapper).
void RemoveFilterRegistration(const std::string& modulePath, const ClassId& filterClsid);
// Removes the COM keys of a page class that modulePath registered, unless another module serves it now.
void RemovePageRegistration(const std::string& modulePath, const ClassId& pageClsid);
// Registers clsid as the media object face of an entry: the COM server keys (friendlyName) and the
// DMO registration in DMOCATEGORY_AUDIO_EFFECT under name, with the audio types it takes. DMORegister
// takes no merit; the audio-effect category is one that graph building does not draw on, so no graph
// inserts the effect on its own.
HRESULT RegisterDmoClass(const ClassId& clsid, const char* name, const char* friendlyName,
                         const char* modulePath);
// Removes a media object class: its DMO registration and its COM keys, unless another module serves
// the class now.
void RemoveDmoRegistration(const std::string& modulePath, const ClassId& dmoClsid);
// Both of an entry's classes.
void RemoveEntryRegistration(const std::string& modulePath, const ClassId& filterClsid,
                             const ClassId& pageClsid);

}  // namespace plex
