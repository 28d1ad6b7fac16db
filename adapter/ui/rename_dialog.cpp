#include "rename_dialog.h"

#include <cstring>

#include "module_state.h"
#include "resource_ids.h"
#include "vst_host.h"

namespace plex {

namespace {

constexpr int kBufferSize = 80;
constexpr int kNameLimit = 24;  // including the terminator

char programNameBuffer[kBufferSize] = {};

INT_PTR CALLBACK RenameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, kProgramNameEditId, programNameBuffer);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        GetDlgItemTextA(dialog, kProgramNameEditId, programNameBuffer, kNameLimit);
        InvalidateRect(GetWindow(dialog, GW_OWNER), nullptr, FALSE);
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void ClearProgramNameBuffer()
{
    std::memset(programNameBuffer, 0, sizeof programNameBuffer);
}

void RenameCurrentProgram(VstHost& host, HWND owner)
{
    ClearProgramNameBuffer();
    host.GetProgramName(host.GetProgram(), programNameBuffer);
    programNameBuffer[kBufferSize - 1] = '\0';
    DialogBoxParamA(Module().module, MAKEINTRESOURCEA(kProgramNameDialogId), owner, RenameProc, 0);
    host.SetProgramName(host.GetProgram(), programNameBuffer);
}

}  // namespace plex
