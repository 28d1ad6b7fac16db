/*
 * Holds one filter-setup record whose class and name live in file-level storage. AimSetupRecord
 * overwrites that storage, so the same record that SetupRecord returns now points at the new
 * entry.
 */
#include "setup_record.h"

#include <uuids.h>

#include "class_id.h"

namespace plex {

namespace {

const dshow::SetupMediaType kAudioTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const dshow::SetupPin kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, kAudioTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, kAudioTypes},
};

CLSID recordClass = {};
WCHAR recordName[256] = {};

}  // namespace

dshow::FilterSetup& SetupRecord()
{
    static dshow::FilterSetup record = {&recordClass, recordName, 0x200000, 2, kPins};
    return record;
}

void AimSetupRecord(const ClassId& filterClsid, const char* name)
{
    recordClass = AsClsid(filterClsid);
    // A null name keeps whatever name was set before.
    if (name) {
        recordName[0] = 0;
        MultiByteToWideChar(CP_ACP, 0, name, -1, recordName, 256);
        // Keeps the buffer terminated even when the converted name is cut off at 256 characters.
        recordName[255] = 0;
    }
}

}  // namespace plex
