#include "adapter_page.h"

#include <algorithm>

#include "adapter_filter.h"
#include "preset_file_dialog.h"
#include "rename_dialog.h"
#include "strip_window.h"

namespace plex {

namespace {

constexpr int kTitleCharacters = 256;

}  // namespace

AdapterPage::AdapterPage(const char* title, IUnknown* outer, HRESULT* result, const ClassId* pageClsid,
                         std::int32_t width, std::int32_t height)
    : NonDelegatingUnknown(outer), title(title), width(std::max(width, kMinimumWidth)), height(height)
{
    ClearProgramNameBuffer();
}

AdapterPage::~AdapterPage()
{
    // A page released while active must not leave its strip pointing at it.
    DestroyStrip();
    Unlink();
}

void AdapterPage::DestroyStrip()
{
    if (stripWindow) {
        SetWindowLongPtrA(stripWindow, GWLP_USERDATA, 0);
        DestroyWindow(stripWindow);
        stripWindow = nullptr;
    }
}

void AdapterPage::Unlink()
{
    if (link) {
        link->LinkPage(nullptr, &filter);
        link.Reset();
    }
    filter = nullptr;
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
    const int left = rect ? rect->left : 0;
    const int top = rect ? rect->top : 0;
    VstHost* host = filter ? filter->Host() : nullptr;
    if (host) {
        host->OpenEditor(parent);
        if (HWND frame = static_cast<HWND>(host->EditorFrameWindow()); frame) {
            SetWindowPos(frame, nullptr, left, top, width, height, SWP_NOZORDER);
        }
    }
    // The strip sits below the editor, inside the page's rectangle, so that its menus can be reached.
    DestroyStrip();
    stripWindow = CreateWindowExA(0, "PanelClass", "panel", WS_CHILD | WS_VISIBLE, left, top + height, width,
                                  kStripHeight, parent, nullptr, Module().module, nullptr);
    if (stripWindow) {
        SetWindowLongPtrA(stripWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    if (HWND frame = host ? static_cast<HWND>(host->EditorFrameWindow()) : nullptr; frame) {
        InvalidateRect(frame, nullptr, TRUE);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::Deactivate()
{
    if (filter && filter->Host()) {
        filter->Host()->CloseEditor();
    }
    DestroyStrip();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) {
        return E_POINTER;
    }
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
    if (!objects || !objects[0]) {
        return E_POINTER;
    }
    if (count == 0) {
        Unlink();
        return S_OK;
    }
    dshow::ComPtr<IFilterLink> newLink;
    if (FAILED(objects[0]->QueryInterface(__uuidof(IFilterLink), newLink.OutVoid())) || !newLink) {
        return E_NOINTERFACE;
    }
    Unlink();
    link = newLink;
    link->LinkPage(this, &filter);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::Apply()
{
    dirty = false;
    return S_OK;
}

std::int32_t AdapterPage::PageHeight() const
{
    return height + kStripHeight;
}

void AdapterPage::NotifySiteChanged()
{
    if (site) {
        site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    }
    dirty = false;
}

void AdapterPage::PaintStrip()
{
    if (stripWindow) {
        PaintStripWindow(stripWindow, filter ? filter->Host() : nullptr);
    }
}

void AdapterPage::InvalidateStrip(bool erase)
{
    if (stripWindow) {
        InvalidateRect(stripWindow, nullptr, erase ? TRUE : FALSE);
    }
}

void AdapterPage::LoadPresetDialog()
{
    if (filter && filter->Host()) {
        RunPresetFileDialog(*filter->Host(), PresetFileKind::Preset, PresetFileAction::Load);
    }
}

void AdapterPage::SavePresetDialog()
{
    if (filter && filter->Host()) {
        RunPresetFileDialog(*filter->Host(), PresetFileKind::Preset, PresetFileAction::Save);
    }
}

void AdapterPage::LoadBankDialog()
{
    if (filter && filter->Host()) {
        RunPresetFileDialog(*filter->Host(), PresetFileKind::Bank, PresetFileAction::Load);
    }
}

void AdapterPage::SaveBankDialog()
{
    if (filter && filter->Host()) {
        RunPresetFileDialog(*filter->Host(), PresetFileKind::Bank, PresetFileAction::Save);
    }
}

}  // namespace plex
