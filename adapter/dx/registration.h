// What DllRegisterServer and DllUnregisterServer do for every configuration entry: the COM server
// keys of the filter and page classes; the filter's registration with the DirectShow filter mapper
// (through a filter created by COM while registering is set, so it loads no effect); and, for an
// entry whose media object face is on, that class's COM keys and its DMO registration in
// DMOCATEGORY_AUDIO_EFFECT. What was registered is recorded (registration_record.h): registering
// again first removes the recorded entries (and media object faces) it no longer registers, and
// unregistering removes every recorded entry and the record, so entries removed from Plexwrap.ini
// since leave nothing behind.
#pragma once

namespace plex {

// "VST " when prefixed, then the display name, cut so that "_P" and the terminator still fit the
// 64-byte friendly-name buffer.
void FriendlyName(const char* displayName, bool vstPrefix, char (&name)[64]);

void RegisterEntries();
void UnregisterEntries();

}  // namespace plex
