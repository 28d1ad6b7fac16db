/*
 * Runs the rename dialog over a file-scope buffer: RenameCurrentProgram fills it with the current
 * program's name, the dialog procedure copies it into the edit control on start and back on OK,
 * and the buffer then goes to the effect.
 */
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
        // kNameLimit of 24 lets GetDlgItemTextA copy at most 23 characters plus the terminator,
        // however much was typed.
        GetDlgItemTextA(dialog, kProgramNameEditId, programNameBuffer, kNameLimit);
        InvalidateRect(GetWindow(dialog, GW_OWNER), nullptr, FALSE);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    // Escape, the close box and Alt+F4: the name stays as it was.
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
        EndDialog(dialog, IDCANCEL);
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
    // Cleared first so a short or empty name from the host shows none of an earlier name's bytes.
    ClearProgramNameBuffer();
    host.GetProgramName(host.GetProgram(), programNameBuffer);
    programNameBuffer[kBufferSize - 1] = '\0';
    const INT_PTR answer =
        DialogBoxParamA(Module().module, MAKEINTRESOURCEA(kProgramNameDialogId), owner, RenameProc, 0);
    if (answer == IDOK) {
        host.SetProgramName(host.GetProgram(), programNameBuffer);
    }
}

}  // namespace plex
