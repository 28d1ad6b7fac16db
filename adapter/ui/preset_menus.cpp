#include "preset_menus.h"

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

    void Append(UINT command, const char* text)
    {
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_DATA;
        item.wID = command;
        item.dwItemData = command;
        item.dwTypeData = const_cast<char*>(text);
        InsertMenuItemA(menu, count++, TRUE, &item);
    }

    // Shows the menu at the cursor and returns the chosen command, 0 when none was chosen.
    UINT Track(HWND owner)
    {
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
    for (std::int32_t i = 0; i < programs; ++i) {
        char name[VstHost::kProgramNameSize] = {};
        host.GetProgramName(i, name);
        name[sizeof name - 1] = '\0';
        menu.Append(static_cast<UINT>(i + 1), name);
    }
    const UINT chosen = menu.Track(strip);
    if (chosen > 0) {
        host.SetProgram(static_cast<std::int32_t>(chosen) - 1);
    }
}

}  // namespace plex
