/*
 * Builds the strip's popup menus and acts on the choice before returning. PopupMenu owns one menu
 * handle, appends items in order and tracks it at the cursor with TPM_RETURNCMD, so the chosen
 * item's identifier comes back as the return value rather than as a message. ShowFileMenu maps its
 * four commands to the page's dialogs, and ShowProgramMenu switches the effect's program.
 */
#include "preset_menus.h"

#include <cstdio>

#include "adapter_page.h"
#include "vst_host.h"

namespace plex {

namespace {

class PopupMenu {
public:
    PopupMenu() : menu(CreatePopupMenu()) {}
    ~PopupMenu()
    {
        if (menu) {
            DestroyMenu(menu);
        }
    }
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    void Append(UINT command, const char* text, bool checked = false)
    {
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_DATA | MIIM_STATE;
        item.fState = checked ? MFS_CHECKED : MFS_UNCHECKED;
        item.wID = command;
        item.dwItemData = command;
        item.dwTypeData = const_cast<char*>(text);
        // Inserts by position at the end; count also tells Track whether anything was added.
        InsertMenuItemA(menu, count++, TRUE, &item);
    }

    // Shows the menu at the cursor and returns the chosen command, 0 when none was chosen.
    UINT Track(HWND owner)
    {
        // No menu handle or no items leaves nothing to choose, the same as a dismissed menu.
        if (!menu || count == 0) {
            return 0;
        }
        POINT cursor = {};
        GetCursorPos(&cursor);
        return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, cursor.x, cursor.y, 0, owner, nullptr));
    }

private:
    HMENU menu;
    UINT count = 0;
};

}  // namespace

void ShowFileMenu(AdapterPage& page, HWND strip)
{
    PopupMenu menu;
    menu.Append(kLoadPreset, "Load Preset...");
    menu.Append(kSavePreset, "Save Preset...");
    menu.Append(kLoadBank, "Load Bank...");
    menu.Append(kSaveBank, "Save Bank...");
    switch (menu.Track(strip)) {
    case kLoadPreset:
        page.LoadPresetDialog();
        break;
    case kSavePreset:
        page.SavePresetDialog();
        break;
    case kLoadBank:
        page.LoadBankDialog();
        break;
    case kSaveBank:
        page.SaveBankDialog();
        break;
    default:
        break;
    }
}

void ShowProgramMenu(VstHost& host, HWND strip)
{
    PopupMenu menu;
    const std::int32_t programs = host.GetProgramCount();
    const std::int32_t current = host.GetProgram();
    for (std::int32_t i = 0; i < programs; ++i) {
        char name[VstHost::kProgramNameSize] = {};
        host.GetProgramName(i, name);
        // Forces a terminator whatever the host wrote into the name.
        name[sizeof name - 1] = '\0';
        // Numbered from 1 like the command, so that programs of one name can be told apart.
        char entry[VstHost::kProgramNameSize + 16] = {};
        std::snprintf(entry, sizeof entry, "%d: %s", i + 1, name);
        // Identifiers are the index plus one because 0 means nothing was chosen: picking the third
        // entry returns 3 and selects program 2.
        menu.Append(static_cast<UINT>(i + 1), entry, i == current);
    }
    const UINT chosen = menu.Track(strip);
    if (chosen > 0) {
        host.SetProgram(static_cast<std::int32_t>(chosen) - 1);
    }
}

}  // namespace plex
