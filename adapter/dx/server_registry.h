// The COM server keys of one class under HKEY_CLASSES_ROOT\CLSID\{class}: the friendly name as the
// key's default value, and InprocServer32 with the module's path and ThreadingModel "Both".
#pragma once

#include <windows.h>

#include "plugin_config.h"

namespace plex {

// Writes the keys with RegCreateKeyA, RegSetValueA and RegSetValueExA; the first failing call ends
// the registration with its error as an HRESULT.
HRESULT RegisterServerClass(const ClassId& clsid, const char* friendlyName, const char* modulePath);

// Deletes HKEY_CLASSES_ROOT\CLSID\{class} with all its subkeys, depth first. A key that cannot be
// opened is left alone ("ESK: Open base key failed." unless it does not exist); a failing
// enumeration shows "ESK: Enum subkey failed."; a subkey that survives its deletion ends the loop.
void UnregisterServerClass(const ClassId& clsid);

// The registry's text form of a class: braces and upper-case hexadecimal.
void ClassIdText(const ClassId& clsid, char (&text)[39]);

}  // namespace plex
