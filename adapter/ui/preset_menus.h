// The strip's two popup menus, shown at the cursor and answered before they return: the file menu
// (load and save preset and bank files) and the program menu (one entry per program of the effect,
// "number: name", the current program checked).
#pragma once

#include <windows.h>

namespace plex {

class AdapterPage;
class VstHost;

enum FileMenuCommand : UINT {
    kLoadPreset = 1,
    kSavePreset = 2,
    kLoadBank = 3,
    kSaveBank = 4,
};

void ShowFileMenu(AdapterPage& page, HWND strip);
void ShowProgramMenu(VstHost& host, HWND strip);

}  // namespace plex
