// The configuration table's ClassId seen as the platform's CLSID: both have the same layout.
#pragma once

#include <windows.h>

#include "plugin_config.h"

namespace plex {

static_assert(sizeof(ClassId) == sizeof(CLSID));

inline const CLSID& AsClsid(const ClassId& id)
{
    return reinterpret_cast<const CLSID&>(id);
}

inline const ClassId& AsClassId(const CLSID& id)
{
    return reinterpret_cast<const ClassId&>(id);
}

}  // namespace plex
