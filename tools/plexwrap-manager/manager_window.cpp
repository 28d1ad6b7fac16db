/*
 * Runs the manager's modeless dialog, which shows the libraries found in a folder and has buttons
 * to scan, wrap or unwrap the selected effect and register the adapter. CreateManagerWindow gives
 * the dialog a heap ManagerWindow, which the dialog keeps in DWLP_USER and deletes on
 * WM_NCDESTROY. Procedure routes button clicks, list selections and the BackgroundScan's progress
 * and finished messages to it. ScanFinished takes the scan's results, and Fill shows them in the
 * same order, so a row's index is its index in results. Wrapping goes through WrapConfig and
 * registering through RegisterAdapter; both report in the text field.
 */
#include "manager_window.h"

#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "adapter_registration.h"
#include "background_scan.h"
#include "folder_scan.h"
#include "manager_resources.h"

namespace plex::manager {

namespace {

namespace ids = resources;

constexpr const char* kTitle = "Plexwrap Manager";

// The order must match kColumns, because each value is used as both the column's insertion index
// and its sub-item index.
enum Column { kName, kUniqueId, kInOut, kEditor, kDirectX, kFile };

struct ColumnSpec {
    const char* title;
    int width;
};

constexpr ColumnSpec kColumns[] = {
    {"Name", 115}, {"Unique ID", 112}, {"In/Out", 52}, {"Editor", 50}, {"DirectX", 215}, {"File", 200},
};

// The window's own state, kept in its user-data slot from WM_INITDIALOG to WM_NCDESTROY.
class ManagerWindow {
public:
    // Keeps its own copy of the configuration, because the window outlives the call that created
    // it.
    ManagerWindow(const WrapConfig& config, std::string probeProgram, std::string folder)
        : config(config), probeProgram(std::move(probeProgram)), folder(std::move(folder))
    {
    }

    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Scan();
    // True from a successful Start until ScanFinished resets the scan.
    bool Scanning() const { return scan != nullptr; }

private:
    void Initialise(HWND window);
    void ShowProgress();
    void ScanFinished();
    // Controls that act on the list or change the folder wait while a scan runs; Scan becomes Cancel.
    void EnableDuringScan(bool scanning);
    std::string Shown(const std::string& file) const;
    void Command(int id);
    void Fill();
    void RefreshDirectX();
    int Selected() const;
    void Wrap(bool wrap);
    void Register(bool unregister);
    void Report(const std::string& text);
    void DescribeSelection();

    HWND dialog = nullptr;
    HWND list = nullptr;
    WrapConfig config;
    std::string probeProgram;
    std::string folder;
    // Kept without trailing slashes, so that Shown can match it followed by one backslash.
    std::string scanned;  // the folder the list shows, as the files' paths begin
    std::vector<ProbeResult> results;
    std::unique_ptr<BackgroundScan> scan;  // while a scan runs
};

// Sets the text of one cell in an existing row. The row must have been inserted first.
void SetCell(HWND list, int row, int column, const std::string& text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Text longer than MAX_PATH - 1 characters is cut by GetDlgItemTextA.
std::string ControlText(HWND dialog, int id)
{
    char text[MAX_PATH] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

INT_PTR CALLBACK ManagerWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null before WM_INITDIALOG stores the pointer and after WM_NCDESTROY clears it. The null
    // checks below ignore messages that arrive outside that time.
    auto* self = reinterpret_cast<ManagerWindow*>(GetWindowLongPtrA(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        self = reinterpret_cast<ManagerWindow*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        self->Initialise(window);
        return TRUE;
    case WM_COMMAND:
        // Only button clicks are handled, so notifications such as an edit field's changes are
        // left to the default handling. Esc arrives this way too, as IDCANCEL with code 0.
        if (self != nullptr && HIWORD(wParam) == BN_CLICKED) {
            self->Command(LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Acts only when a row of the effects list becomes selected, not on deselection or other
        // item changes.
        if (self != nullptr && change->hdr.idFrom == static_cast<UINT_PTR>(ids::kEffects) &&
            change->hdr.code == LVN_ITEMCHANGED && (change->uNewState & LVIS_SELECTED) != 0) {
            self->DescribeSelection();
        }
        return FALSE;
    }
    case BackgroundScan::kProgressMessage:
        if (self != nullptr) {
            self->ShowProgress();
        }
        return TRUE;
    case BackgroundScan::kFinishedMessage:
        if (self != nullptr) {
            self->ScanFinished();
        }
        return TRUE;
    // The dialog is modeless, so closing destroys the window instead of ending a modal loop.
    case WM_CLOSE:
        DestroyWindow(window);
        return TRUE;
    // The pointer is cleared before the delete, so that no later message reaches the freed object.
    // PostQuitMessage ends RunManagerWindow's loop.
    case WM_NCDESTROY:
        SetWindowLongPtrA(window, DWLP_USER, 0);
        delete self;  // a scan still running is cancelled and its thread waited for
        PostQuitMessage(0);
        return FALSE;
    default:
        return FALSE;
    }
}

void ManagerWindow::Initialise(HWND window)
{
    dialog = window;
    list = GetDlgItem(window, ids::kEffects);
    // Full-row selection lets a click on any cell select the row that Wrap and DescribeSelection
    // act on.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column) {
        LVCOLUMNA columnInfo = {};
        columnInfo.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        columnInfo.pszText = const_cast<char*>(kColumns[column].title);
        columnInfo.cx = kColumns[column].width;
        columnInfo.iSubItem = column;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&columnInfo));
    }
    // The folder given on the command line only seeds the field. Scans read the field.
    SetDlgItemTextA(window, ids::kFolder, folder.c_str());
    SetDlgItemTextA(window, ids::kAdapter, ("Adapter: " + config.AdapterPath()).c_str());
    Report(
        "Choose the folder that holds your VST effects and press Scan. Each library is loaded in a process "
        "of its own, so one that crashes or hangs is only reported.");
}

void ManagerWindow::Command(int id)
{
    switch (id) {
    case ids::kBrowse: {
        BROWSEINFOA browse = {};
        browse.hwndOwner = dialog;
        browse.lpszTitle = "The folder that holds your VST effects";
        browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        // Null when the user cancels. The returned item list must be freed with CoTaskMemFree, and
        // the field changes only when the choice maps to a file-system path.
        if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse)) {
            char path[MAX_PATH] = {};
            if (SHGetPathFromIDListA(chosen, path)) {
                SetDlgItemTextA(dialog, ids::kFolder, path);
            }
            CoTaskMemFree(chosen);
        }
        break;
    }
    case ids::kScan:
        // While a scan runs, this button is Cancel. Cancel only asks the scan to stop; the results
        // still arrive through kFinishedMessage.
        if (scan) {
            scan->Cancel();
            SetDlgItemTextA(dialog, ids::kScanFile, "Cancelling...");
        } else {
            Scan();
        }
        break;
    case ids::kWrap:
    case ids::kUnwrap:
        Wrap(id == ids::kWrap);
        break;
    case ids::kRegister:
    case ids::kUnregister:
        Register(id == ids::kUnregister);
        break;
    case IDCANCEL:
        DestroyWindow(dialog);
        break;
    default:
        break;
    }
}

void ManagerWindow::Report(const std::string& text)
{
    // Paints the field at once, so the text shows before a slow call (registration, for one)
    // blocks this thread.
    SetDlgItemTextA(dialog, ids::kReport, text.c_str());
    UpdateWindow(GetDlgItem(dialog, ids::kReport));
}

void ManagerWindow::Scan()
{
    // ScanInWindow can call this at any time, so a second scan is refused while one runs.
    if (scan) {
        return;
    }
    const std::string chosen = ControlText(dialog, ids::kFolder);
    if (const std::string problem = FolderProblem(chosen); !problem.empty()) {
        Report(problem);
        return;
    }
    const bool recursive = IsDlgButtonChecked(dialog, ids::kRecursive) == BST_CHECKED;
    scanned = chosen;
    // Trims trailing slashes, so "D:\VST\" is stored as "D:\VST" and a file "D:\VST\a.dll" is
    // shown as "a.dll".
    while (!scanned.empty() && (scanned.back() == '\\' || scanned.back() == '/')) {
        scanned.pop_back();
    }
    // Empties the list before the scan starts, so that the previous folder's rows are not shown
    // beside the new progress.
    results.clear();
    Fill();
    scan = std::make_unique<BackgroundScan>(dialog, probeProgram, chosen, recursive, kDefaultProbeTimeoutMs);
    // On failure the scan is dropped, so Scanning stays false and the controls stay enabled.
    if (!scan->Start()) {
        scan.reset();
        Report("The scan could not be started.");
        return;
    }
    EnableDuringScan(true);
    // A range of 0 to 1 at position 0 shows an empty bar until the first progress message brings
    // the library count.
    SendDlgItemMessageA(dialog, ids::kScanProgress, PBM_SETRANGE32, 0, 1);
    SendDlgItemMessageA(dialog, ids::kScanProgress, PBM_SETPOS, 0, 0);
    SetDlgItemTextA(dialog, ids::kScanFile, "Looking for libraries...");
    Report("Scanning " + chosen +
           ". Each library is loaded in a process of its own, so one that crashes or hangs "
           "is only reported. Cancel stops the scan.");
}

// Compares the first scanned.size() + 1 characters with scanned plus a backslash. A file in
// "D:\VST2" therefore does not match "D:\VST" and keeps its full path.
std::string ManagerWindow::Shown(const std::string& file) const
{
    // Below the scanned folder, as the folder field already names it.
    return file.compare(0, scanned.size() + 1, scanned + "\\") == 0 ? file.substr(scanned.size() + 1) : file;
}

void ManagerWindow::ShowProgress()
{
    // Progress messages posted before a cancel can still arrive, and they are ignored so that
    // "Cancelling..." stays on screen.
    if (!scan || scan->Cancelled()) {
        return;
    }
    const BackgroundScan::Progress progress = scan->Current();
    // The range is set again with each message from the scan's current count. Index 0 of 12 shows
    // "1 of 12: " and the file.
    SendDlgItemMessageA(dialog, ids::kScanProgress, PBM_SETRANGE32, 0, static_cast<LPARAM>(progress.count));
    SendDlgItemMessageA(dialog, ids::kScanProgress, PBM_SETPOS, progress.index, 0);
    SetDlgItemTextA(dialog, ids::kScanFile,
                    (std::to_string(progress.index + 1) + " of " + std::to_string(progress.count) + ": " +
                     Shown(progress.file))
                        .c_str());
}

void ManagerWindow::ScanFinished()
{
    if (!scan) {
        return;
    }
    // Read before Finish and reset, because the scan object is gone afterwards.
    const bool cancelled = scan->Cancelled();
    const std::size_t found = scan->Current().count;
    results = scan->Finish();
    scan.reset();
    EnableDuringScan(false);
    Fill();
    int effects = 0;
    for (const ProbeResult& result : results) {
        effects += result.outcome == ProbeOutcome::Effect ? 1 : 0;
    }
    // Every result that is not an effect is counted as skipped.
    const std::string counts = std::to_string(effects) + " VST effects, " +
                               std::to_string(results.size() - effects) + " libraries skipped";
    // With no libraries found, the range becomes 0 to 1 and the position 1, so an empty folder
    // still shows a full bar.
    SendDlgItemMessageA(dialog, ids::kScanProgress, PBM_SETRANGE32, 0,
                        static_cast<LPARAM>(found ? found : 1));
    // A cancelled scan leaves the bar at the number of results gathered. A finished one fills it.
    SendDlgItemMessageA(dialog, ids::kScanProgress, PBM_SETPOS,
                        cancelled ? results.size() : (found ? found : 1), 0);
    if (cancelled) {
        SetDlgItemTextA(dialog, ids::kScanFile,
                        ("Cancelled after " + std::to_string(results.size()) + " of " +
                         std::to_string(found) + " libraries")
                            .c_str());
        Report("The scan was cancelled after " + std::to_string(results.size()) + " of " +
               std::to_string(found) + " libraries: " + counts +
               " so far. Press Scan to look at the whole folder.");
        return;
    }
    SetDlgItemTextA(dialog, ids::kScanFile, ("Done: " + std::to_string(found) + " libraries").c_str());
    Report(
        counts +
        ". Select an effect and press Wrap for DirectX to offer it to DirectX hosts, then Register adapter.");
}

void ManagerWindow::EnableDuringScan(bool scanning)
{
    // Scan is not in this list, so it stays usable as Cancel. Register and Unregister also stay
    // enabled during a scan.
    for (int id : {ids::kFolder, ids::kBrowse, ids::kRecursive, ids::kWrap, ids::kUnwrap}) {
        EnableWindow(GetDlgItem(dialog, id), scanning ? FALSE : TRUE);
    }
    SetDlgItemTextA(dialog, ids::kScan, scanning ? "&Cancel" : "S&can");
}

void ManagerWindow::DescribeSelection()
{
    const int row = Selected();
    // Ignores a selection that has no matching result, as well as no selection at all.
    if (row < 0 || row >= static_cast<int>(results.size())) {
        return;
    }
    const ProbeResult& result = results[static_cast<std::size_t>(row)];
    if (result.outcome != ProbeOutcome::Effect) {
        Report(result.file + " is skipped: " + result.reason + ".");
        return;
    }
    // Empty when no entry wraps this file.
    const std::string entry = config.EntryFor(result.file);
    Report(result.info.name + " (" + result.file + ") " +
           (entry.empty() ? "is not offered to DirectX hosts: press Wrap for DirectX."
                          : "is offered to DirectX hosts as \"" + entry + "\"."));
}

void ManagerWindow::Fill()
{
    // Rows are inserted in the order of results, so Selected's row index can index results
    // directly.
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t row = 0; row < results.size(); ++row) {
        const ProbeResult& result = results[row];
        const bool effect = result.outcome == ProbeOutcome::Effect;
        const std::size_t slash = result.file.find_last_of('\\');
        const std::string fileName = slash == std::string::npos ? result.file : result.file.substr(slash + 1);
        const std::string shown = Shown(result.file);
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        // Skipped libraries have no effect name, so their file name stands in the Name column.
        // Only effects get the ID, In/Out and Editor cells.
        item.pszText = const_cast<char*>(effect ? result.info.name.c_str() : fileName.c_str());
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        if (effect) {
            SetCell(list, static_cast<int>(row), kUniqueId, UniqueIdText(result.info.uniqueId));
            SetCell(list, static_cast<int>(row), kInOut,
                    std::to_string(result.info.inputs) + "/" + std::to_string(result.info.outputs));
            SetCell(list, static_cast<int>(row), kEditor, result.info.editor ? "yes" : "no");
        }
        SetCell(list, static_cast<int>(row), kFile, shown);
    }
    // The DirectX column is filled separately, so that Wrap can refresh it without rebuilding the
    // list and losing the selection.
    RefreshDirectX();
}

void ManagerWindow::RefreshDirectX()
{
    for (std::size_t row = 0; row < results.size(); ++row) {
        const ProbeResult& result = results[row];
        std::string text;
        if (result.outcome != ProbeOutcome::Effect) {
            text = "skipped: " + result.reason;
        } else {
            // The configuration is asked for each row, so the column follows changes that Wrap has
            // just made.
            const std::string entry = config.EntryFor(result.file);
            text = entry.empty() ? "-" : "wrapped as " + entry;
            if (result.ownProcess) {
                text += " (runs in its own process)";
            }
        }
        SetCell(list, static_cast<int>(row), kDirectX, text);
    }
}

int ManagerWindow::Selected() const
{
    // Searching from -1 finds the first selected row. The result is -1 when none is selected,
    // which the callers' row < 0 checks catch.
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ManagerWindow::Wrap(bool wrap)
{
    const int row = Selected();
    if (row < 0 || row >= static_cast<int>(results.size())) {
        Report("Select an effect in the list first.");
        return;
    }
    const ProbeResult& result = results[static_cast<std::size_t>(row)];
    if (result.outcome != ProbeOutcome::Effect) {
        Report(result.file + " was skipped: " + result.reason);
        return;
    }
    Outcome outcome;
    if (wrap) {
        // The entry is named after the effect's own name, with no --instead-of or --isolate choice
        // from the window.
        outcome = config.Add(result.file, result.info.name);
    } else {
        const std::string entry = config.EntryFor(result.file);
        // Unwrapping a file with no entry reports failure without touching the configuration.
        outcome =
            entry.empty() ? Outcome{false, result.info.name + " is not wrapped."} : config.Remove(entry);
    }
    // Refreshed on failure as well, so the column shows the configuration's current state.
    RefreshDirectX();
    // A rights failure is shown in a message box as well as in the field, and the registration
    // hint is left out.
    if (outcome.needsAdministrator) {
        Report(outcome.message);
        MessageBoxA(dialog, outcome.message.c_str(), kTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    // An unwrapped entry's classes are gone already; a new one is known to hosts once registered.
    Report(outcome.message + (outcome.ok && wrap
                                  ? ". Register the adapter again to make the change known to DirectX hosts."
                                  : "."));
}

void ManagerWindow::Register(bool unregister)
{
    const RegistrationReport report = RegisterAdapter(config.AdapterPath(), unregister);
    if (report.needsAdministrator) {
        Report(kAdministratorText);
        MessageBoxA(dialog, kAdministratorText, kTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    std::string text;
    for (const std::string& line : report.lines) {
        // Each report line ends with CRLF, so it shows on a line of its own in the field.
        text += line + "\r\n";
    }
    Report(text);
}

}  // namespace

HWND CreateManagerWindow(HINSTANCE instance, const WrapConfig& config, const std::string& probeProgram,
                         const std::string& folder)
{
    // The list-view and progress-bar classes must be initialised before the dialog creates the
    // template's controls of those kinds.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // If CreateDialogParamA fails, the unique_ptr frees the state here. Once the window exists,
    // WM_NCDESTROY deletes it.
    auto state = std::make_unique<ManagerWindow>(config, probeProgram, folder);
    HWND window = CreateDialogParamA(instance, MAKEINTRESOURCEA(resources::kManagerDialog), nullptr,
                                     ManagerWindow::Procedure, reinterpret_cast<LPARAM>(state.get()));
    if (window != nullptr) {
        state.release();  // the window owns it now
    }
    return window;
}

// Used for --scan at start. It does nothing for a window whose state is not yet, or no longer,
// stored.
void ScanInWindow(HWND window)
{
    if (auto* self = reinterpret_cast<ManagerWindow*>(GetWindowLongPtrA(window, DWLP_USER))) {
        self->Scan();
    }
}

// False for a window whose state is not stored.
bool ScanRunning(HWND window)
{
    const auto* self = reinterpret_cast<const ManagerWindow*>(GetWindowLongPtrA(window, DWLP_USER));
    return self != nullptr && self->Scanning();
}

// Returns 2 when the window cannot be created (main's failure status) and 0 once the loop ends.
int RunManagerWindow(HINSTANCE instance, const WrapConfig& config, const std::string& probeProgram,
                     const std::string& folder, bool scanAtStart)
{
    HWND window = CreateManagerWindow(instance, config, probeProgram, folder);
    if (window == nullptr) {
        return 2;
    }
    if (scanAtStart) {
        ScanInWindow(window);
    }
    MSG message;
    // GetMessageA returns 0 for the WM_QUIT posted on WM_NCDESTROY and -1 on error. Requiring more
    // than 0 ends the loop on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Gives the modeless dialog its keyboard handling (Tab between controls, Enter and Esc).
        // Messages it handles are not dispatched again.
        if (!IsDialogMessageA(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return 0;
}

}  // namespace plex::manager
