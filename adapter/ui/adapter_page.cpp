/*
 * Shows a linked filter's VST host inside a COM property page: the effect's editor (or the
 * parameter panel standing in for it), a program strip below it, a notice when the effect failed
 * to load, and a status line when the effect runs in its own process. SetObjects links the page to
 * a filter through IFilterLink, which fills core; every later call reaches the host through core,
 * and finds none once Unlink has cleared it. Activate stacks the child windows from the page's top
 * in that order, and GetPageInfo reports the same total height. Deactivate and the destructor
 * remove them.
 */
#include "adapter_page.h"

#include <algorithm>
#include <cstdio>

#include "effect_core.h"
#include "panel_window.h"
#include "platform.h"
#include "rename_dialog.h"
#include "status_window.h"
#include "strip_window.h"
#include "vst_host.h"

namespace plex {

namespace {

// Wide characters allotted for the page title, terminator included.
constexpr int kTitleCharacters = 256;
constexpr int kNoticeMargin = 16;
constexpr char kLoadFailureText[] = "The effect could not be loaded.";
constexpr char kOwnProcessText[] = "%s runs in its own process.";

}  // namespace

// The width is raised to at least kMinimumWidth; the height is kept as given.
AdapterPage::AdapterPage(const char* title, IUnknown* outer, HRESULT* result, const ClassId* pageClsid,
                         std::int32_t width, std::int32_t height)
    : NonDelegatingUnknown(outer), title(title), width(std::max(width, kMinimumWidth)), height(height)
{
    ClearProgramNameBuffer();
}

AdapterPage::~AdapterPage()
{
    // A page released while active must leave neither its strip pointing at it nor its editor open.
    active = false;
    DestroyStrip();
    DestroyNotice();
    DestroyStatus();
    Unlink();
}

void AdapterPage::DestroyStrip()
{
    if (stripWindow) {
        // The strip's user data holds this page (set in Activate), so it is cleared before the
        // window is destroyed, leaving the window no pointer to the page.
        SetWindowLongPtrA(stripWindow, GWLP_USERDATA, 0);
        DestroyWindow(stripWindow);
        stripWindow = nullptr;
    }
}

void AdapterPage::DestroyNotice()
{
    if (noticeWindow) {
        DestroyWindow(noticeWindow);
        noticeWindow = nullptr;
    }
}

void AdapterPage::DestroyStatus()
{
    if (statusWindow) {
        SetWindowLongPtrA(statusWindow, GWLP_USERDATA, 0);
        DestroyWindow(statusWindow);
        statusWindow = nullptr;
    }
}

// Decides whether the status line exists and whether its height is counted in PageHeight.
bool AdapterPage::Bridged() const
{
    VstHost* host = LinkedHost();
    return host && host->HasEffect() && host->RunsInOwnProcess();
}

VstHost* AdapterPage::LinkedHost() const
{
    return core ? core->Host() : nullptr;
}

// Safe to call more than once: with core already null, only the link is reset again.
void AdapterPage::Unlink()
{
    if (core) {
        core->Pages().Unlink(this, core->Host());
    }
    link.Reset();
    core = nullptr;
}

HRESULT STDMETHODCALLTYPE AdapterPage::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    if (iid == IID_IPropertyPage) {
        return dshow::GetInterface(static_cast<IPropertyPage*>(this), out);
    }
    return NonDelegatingUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE AdapterPage::SetPageSite(IPropertyPageSite* newSite)
{
    site = dshow::ComPtr<IPropertyPageSite>(newSite);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::Activate(HWND parent, LPCRECT rect, BOOL modal)
{
    parentWindow = parent;
    // A null rectangle places the windows at the parent's origin.
    place = rect ? *rect : RECT{};
    active = true;
    VstHost* host = LinkedHost();
    if (host) {
        // The editor is shown first because EditorHeight, which sets the strip's top, depends on
        // the effect having an editor of its own.
        core->Pages().ShowEditorIn(*this, *host);
    }
    // The strip sits below the editor, inside the page's rectangle, so that its menus can be reached.
    DestroyStrip();
    // With place.top 0 and an editor height of 300, the strip spans y 300 to 300 + kStripHeight,
    // and the status line starts where the strip ends.
    stripWindow = CreateWindowExA(0, "PanelClass", "panel", WS_CHILD | WS_VISIBLE, place.left,
                                  place.top + EditorHeight(), width, kStripHeight, parent, nullptr,
                                  Module().module, nullptr);
    if (stripWindow) {
        SetWindowLongPtrA(stripWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    DestroyNotice();
    // A linked host without an effect means loading failed; with no host at all no notice is
    // shown.
    if (host && !host->HasEffect()) {
        ShowLoadFailure(*host);
    }
    DestroyStatus();
    if (Bridged()) {
        statusWindow =
            CreateStatusWindow(*this, parent, place.left, place.top + EditorHeight() + kStripHeight, width);
        RefreshStatus();
    }
    return S_OK;
}

void AdapterPage::RefreshStatus()
{
    VstHost* host = LinkedHost();
    if (!statusWindow || !host) {
        return;
    }
    char text[VstHost::kPathSize + 64] = {};
    // The stopped text, if any, wins; otherwise the line reads "Name runs in its own process." The
    // stopped flag goes to ShowStatus with either text.
    const bool stopped = host->StoppedText(text, sizeof text);
    if (!stopped) {
        std::snprintf(text, sizeof text, kOwnProcessText, host->PluginName());
    }
    ShowStatus(statusWindow, text, stopped);
}

void AdapterPage::RestartEffect()
{
    VstHost* host = LinkedHost();
    if (!host) {
        return;
    }
    // The editor of the stopped process goes with it; the new one is shown in its place.
    host->CloseEditor();
    host->Restart();
    if (active) {
        core->Pages().ShowEditorIn(*this, *host);
    }
    InvalidateStrip(true);
    RefreshStatus();
}

void AdapterPage::PlaceEditor(VstHost& host)
{
    host.OpenEditor(parentWindow);
    if (HWND frame = static_cast<HWND>(host.EditorFrameWindow()); frame) {
        SetWindowPos(frame, nullptr, place.left, place.top, width, EditorHeight(), SWP_NOZORDER);
        InvalidateRect(frame, nullptr, TRUE);
    }
}

void AdapterPage::ShowLoadFailure(const VstHost& host)
{
    // Room for the path, the failure text with its terminator, and the "\r\n" between them.
    char text[VstHost::kPathSize + sizeof kLoadFailureText + 4] = {};
    std::snprintf(text, sizeof text, "%s\r\n%s", kLoadFailureText, host.DllPath());
    noticeWindow =
        CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX,
                        place.left + kNoticeMargin, place.top + kNoticeMargin, width - 2 * kNoticeMargin,
                        EditorHeight() - 2 * kNoticeMargin, parentWindow, nullptr, Module().module, nullptr);
    if (noticeWindow) {
        SendMessageA(noticeWindow, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
    }
}

HRESULT STDMETHODCALLTYPE AdapterPage::Deactivate()
{
    active = false;
    if (VstHost* host = LinkedHost(); host) {
        core->Pages().HideEditorOf(*this, *host);
    }
    DestroyStrip();
    DestroyNotice();
    DestroyStatus();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    // The title is returned in task memory; when allocation fails pszTitle is null. The last
    // character is forced to zero so a cut-short conversion still ends in a terminator.
    auto* wide = static_cast<LPOLESTR>(CoTaskMemAlloc(kTitleCharacters * sizeof(WCHAR)));
    if (wide) {
        wide[0] = 0;
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, title, -1, wide, kTitleCharacters);
        wide[kTitleCharacters - 1] = 0;
    }
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = wide;
    info->size.cx = width;
    info->size.cy = PageHeight();
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::SetObjects(ULONG count, IUnknown** objects)
{
    // objects[0] is checked even when count is 0, so an empty call with a null array fails instead
    // of unlinking.
    if (!objects || !objects[0]) {
        return E_POINTER;
    }
    if (count == 0) {
        Unlink();
        return S_OK;
    }
    dshow::ComPtr<IFilterLink> newLink;
    // The new link is queried before Unlink, so an object without IFilterLink leaves the earlier
    // link in place.
    if (FAILED(objects[0]->QueryInterface(__uuidof(IFilterLink), newLink.OutVoid())) || !newLink) {
        return E_NOINTERFACE;
    }
    Unlink();
    link = newLink;
    link->LinkPage(this, &core);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::Apply()
{
    // Apply only clears the dirty flag.
    dirty = false;
    return S_OK;
}

std::int32_t AdapterPage::EditorHeight() const
{
    VstHost* host = LinkedHost();
    if (!host || !host->HasEffect() || host->HasEditor()) {
        return height;
    }
    // Without an editor of its own the panel needs one row per parameter: with height 300, 5 rows
    // of 20 give 100 and the page keeps 300; 40 rows give 800, cut to kMaxPanelHeight if that is
    // smaller, but never below height.
    const std::int32_t rows = host->GetParameterCount() * PanelWindow::kRowHeight;
    return std::max(height, std::min(rows, kMaxPanelHeight));
}

std::int32_t AdapterPage::PageHeight() const
{
    return EditorHeight() + kStripHeight + (Bridged() ? kStatusHeight : 0);
}

HWND AdapterPage::TopWindow() const
{
    // The strip is preferred as the starting window; with neither strip nor parent there is no top
    // window.
    HWND inside = stripWindow ? stripWindow : parentWindow;
    return inside ? GetAncestor(inside, GA_ROOT) : nullptr;
}

void AdapterPage::NotifySiteChanged()
{
    if (site) {
        // The site is told of a change and asked to validate, then the page's own dirty flag is
        // cleared.
        site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    }
    dirty = false;
}

void AdapterPage::PaintStrip()
{
    if (stripWindow) {
        PaintStripWindow(stripWindow, LinkedHost());
    }
}

void AdapterPage::InvalidateStrip(bool erase)
{
    if (stripWindow) {
        InvalidateRect(stripWindow, nullptr, erase ? TRUE : FALSE);
    }
}

void AdapterPage::RunFileCommand(PresetFileKind kind, PresetFileAction action)
{
    if (VstHost* host = LinkedHost(); host) {
        HWND owner = TopWindow();
        // A file the host rejects is reported over the page as well.
        platform::MessageOwnerScope messages(owner);
        RunPresetFileDialog(*host, kind, action, owner);
    }
}

void AdapterPage::LoadPresetDialog()
{
    RunFileCommand(PresetFileKind::Preset, PresetFileAction::Load);
}

void AdapterPage::SavePresetDialog()
{
    RunFileCommand(PresetFileKind::Preset, PresetFileAction::Save);
}

void AdapterPage::LoadBankDialog()
{
    RunFileCommand(PresetFileKind::Bank, PresetFileAction::Load);
}

void AdapterPage::SaveBankDialog()
{
    RunFileCommand(PresetFileKind::Bank, PresetFileAction::Save);
}

}  // namespace plex
