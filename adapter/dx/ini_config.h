// Plexwrap.ini: optional entries beside the adapter module that the ConfigTable lists after its
// built-in entry. Sections [Effect1], [Effect2], ... are read in turn until one lacks Name or Dll
// (at most kMaxIniEffects). Keys, read with the system's profile functions:
//
//   Name=Caromel               display name (friendly names, page title); required
//   Dll=effects\Caromel.dll    the effect library: absolute (drive or UNC) or relative to the
//                              module's folder; required
//   FilterClsid={...}          optional; derived from Name when absent or malformed
//   PageClsid={...}            optional; likewise
//   DmoClsid={...}             optional; the media object face's class, likewise
//   Dmo=1                      0: no media object face for this entry (not served, not registered)
//   Register=1  EditorWidth=450  EditorHeight=175  StereoOnly=0  VstPrefix=0  FixedBlocks=0
//   Isolate=0                  1: run the effect in a helper process of its own
//   ReplyTimeout=2000          milliseconds that helper may take to answer before it is given up
#pragma once

#include <vector>

#include "derived_class_id.h"
#include "plugin_config.h"

namespace plex {

inline constexpr int kMaxIniEffects = 64;

// The entries of the Plexwrap.ini beside modulePath (the module's full path); none without the
// file.
std::vector<PluginConfig> ReadIniEntries(const char* modulePath);

// The class an entry's FilterClsid, PageClsid or DmoClsid text names; the one derived from the entry's name
// when the text is empty or no class identifier.
ClassId EntryClassId(const char* text, ClassKind kind, const char* name);

}  // namespace plex
