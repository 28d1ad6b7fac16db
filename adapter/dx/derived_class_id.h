// Class identifiers derived from an effect's display name, for Plexwrap.ini entries that give
// none, so that registering the same file again yields the same classes.
//
// Scheme: text = "plexwrap:" + kind + ":" + name (kind "filter", "page" or "dmo"; the name's bytes as
// written, case kept). h1 = FNV-1a-64 of text; h2 = FNV-1a-64 of text again, starting from h1
// instead of the offset basis. Data1 = h1 bits 63..32, Data2 = bits 31..16, Data3 = bits 11..0
// with version 8 (a name-based identifier of the adapter's own scheme) in the top four bits;
// Data4 = h2's eight bytes, most significant first, with the RFC 4122 variant (binary 10) in the
// top two bits of Data4[0].
#pragma once

#include "plugin_config.h"

namespace plex {

enum class ClassKind { Filter, Page, Dmo };

ClassId DeriveClassId(ClassKind kind, const char* displayName);

}  // namespace plex
