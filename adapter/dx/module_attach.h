// The module's attach and detach work: the configuration table (the built-in entry and the
// entries of Plexwrap.ini), the strip bitmap, the "PanelClass" window class and the panel font.
#pragma once

#include <windows.h>

namespace plex {

void AttachModule(HINSTANCE module);
void DetachModule();

// Builds the table again, in place, from the module's path.
void BuildConfigTable();

}  // namespace plex
