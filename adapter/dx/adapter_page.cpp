/*
 * Implements a property page object for the effect. SetObjects connects it to an object's
 * IFilterLink, and that link fills in filter. Activate opens the effect's editor and creates a
 * child strip window; Deactivate closes both. Unlink undoes the link on destruction or on an empty
 * object set.
 */
#include "adapter_page.h"

#include <algorithm>

#include "adapter_filter.h"

namespace plex {

namespace {

constexpr int kTitleCharacters = 256;

}  // namespace

// The width is raised to at least kMinimumWidth, and the height is kept as given. The title
// pointer is kept, not copied.
AdapterPage::AdapterPage(const char* title, IUnknown* outer, HRESULT* result, const ClassId* pageClsid,
                         std::int32_t width, std::int32_t height)
    : NonDelegatingUnknown(outer), title(title), width(std::max(width, kMinimumWidth)), height(height)
{
}

AdapterPage::~AdapterPage()
{
    Unlink();
}

void AdapterPage::Unlink()
{
    // LinkPage is given a null page, which makes the core forget its last-linked page. It also
    // writes the core back through &filter, so filter is cleared afterwards. Calling Unlink twice
    // is harmless, because the second call finds both link and filter null.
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
    // The editor opens only when the page is linked and the core has a host. A core created during
    // registration has none.
    if (filter && filter->Host()) {
        filter->Host()->OpenEditor(parent);
    }
    const int left = rect ? rect->left : 0;
    const int top = rect ? rect->top : 0;
    // A null rect places the strip at 0,0. The strip starts 0 pixels high and as wide as the page.
    stripWindow = CreateWindowExA(0, "PanelClass", "panel", WS_CHILD | WS_VISIBLE, left, top, width, 0,
                                  parent, nullptr, Module().module, nullptr);
    if (stripWindow) {
        // The page pointer is stored in the window's user data. Activate reports success even if
        // the window could not be created.
        SetWindowLongPtrA(stripWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::Deactivate()
{
    if (filter && filter->Host()) {
        filter->Host()->CloseEditor();
    }
    if (stripWindow) {
        DestroyWindow(stripWindow);
        stripWindow = nullptr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    // The title is allocated with CoTaskMemAlloc, as PROPPAGEINFO requires, so the caller frees
    // it. If allocation fails, pszTitle is null and S_OK is still returned.
    auto* wide = static_cast<LPOLESTR>(CoTaskMemAlloc(kTitleCharacters * sizeof(WCHAR)));
    if (wide) {
        wide[0] = 0;
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, title, -1, wide, kTitleCharacters);
        // Forcing the last of the 256 characters to zero keeps the buffer terminated even when a
        // long title does not convert in full.
        wide[kTitleCharacters - 1] = 0;
    }
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = wide;
    info->size.cx = width;
    info->size.cy = height;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::SetObjects(ULONG count, IUnknown** objects)
{
    // A null array or null first entry is refused before count is looked at. A count of 0 with a
    // valid first entry unlinks.
    if (!objects || !objects[0]) {
        return E_POINTER;
    }
    if (count == 0) {
        Unlink();
        return S_OK;
    }
    dshow::ComPtr<IFilterLink> newLink;
    // An object without IFilterLink is refused before Unlink, so the current link stays.
    if (FAILED(objects[0]->QueryInterface(__uuidof(IFilterLink), newLink.OutVoid())) || !newLink) {
        return E_NOINTERFACE;
    }
    // The old core must forget this page before the new link is taken.
    Unlink();
    link = newLink;
    link->LinkPage(this, &filter);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AdapterPage::Apply()
{
    // Apply only clears the dirty flag; nothing is sent to the effect.
    dirty = false;
    return S_OK;
}

}  // namespace plex
