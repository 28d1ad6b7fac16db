// The process-wide filter-setup record that the filter's GetSetupData returns and registration
// hands to the filter mapper: class and name are set before each entry is registered or
// unregistered; merit MERIT_DO_NOT_USE; pins "Input" and "Output", each with one audio media type.
#pragma once

#include "filter_setup.h"
#include "plugin_config.h"

namespace plex {

dshow::FilterSetup& SetupRecord();

// Sets the record's class to the entry's filter class and its name to name (kept in a buffer of
// the record's own).
void AimSetupRecord(const ClassId& filterClsid, const char* name);

}  // namespace plex
