// AdapterPage: the property page a DirectX host shows for the wrapped effect, whichever face (the
// filter or the media object) the host holds. It links itself to the effect's core through
// IFilterLink and, when activated, asks for the effect's editor inside the property frame: the
// effect's own editor, or the parameter panel, which the page makes tall enough for the effect's rows
// (up to kMaxPanelHeight; beyond it the panel scrolls). An effect has one editor: pages of one effect
// hand it over through the core's PageLinks. Below the editor the page shows its strip, whose menus
// and dialogs are owned by the page's top-level window. A page whose effect did not load says so in
// its place. Changes reach the effect at once, so Apply only clears the dirty flag. The page holds no
// reference on the object, only on its IFilterLink. For an effect that runs in its own process, a
// status line below the strip says so, or why that process stopped, with a button that starts it
// again.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include <cstdint>

#include "com_ptr.h"
#include "filter_interfaces.h"
#include "module_state.h"
#include "plugin_config.h"
#include "preset_file_dialog.h"
#include "unknown.h"

namespace plex {

class VstHost;

class AdapterPage : public dshow::NonDelegatingUnknown, public IPropertyPage {
public:
    static constexpr std::int32_t kMinimumWidth = 240;
    // The tallest editor area the page asks for to fit the panel's rows (20 rows).
    static constexpr std::int32_t kMaxPanelHeight = 400;

    // title: the entry's display name (not owned); result is left as it is.
    AdapterPage(const char* title, IUnknown* outer, HRESULT* result, const ClassId* pageClsid,
                std::int32_t width, std::int32_t height);
    ~AdapterPage() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return GetOwner()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPropertyPage
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return dirty ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR directory) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override { return E_NOTIMPL; }

    // Tells the site that the page changed (nothing calls it).
    virtual void NotifySiteChanged();
    // The strip window's background and the current program's name.
    virtual void PaintStrip();
    // The file menu's commands.
    virtual void LoadPresetDialog();
    virtual void SavePresetDialog();
    virtual void LoadBankDialog();
    virtual void SaveBankDialog();

    // Repaints the strip window (the current program or its name changed).
    void InvalidateStrip(bool erase);

    // The linked effect (the core of a filter or a media object), or null.
    EffectCore* Core() const { return core; }
    std::int32_t Width() const { return width; }
    // The height the page asks for: the editor's and the strip's.
    std::int32_t PageHeight() const;
    // The editor's height: the configured one, or taller to fit the panel's rows.
    std::int32_t EditorHeight() const;

    // Between Activate and Deactivate.
    bool Active() const { return active; }
    // Opens host's editor in the page's window, at the page's place (PageLinks calls it).
    void PlaceEditor(VstHost& host);
    // The status line of an effect that runs in its own process: its text and the Restart button
    // brought up to date (the status line's timer calls it).
    void RefreshStatus();
    // Starts the effect's process again, with the effect's last known state, and shows it.
    void RestartEffect();

    // The top-level window the page lives in, which owns its dialogs and messages.
    HWND TopWindow() const;
    // A menu or dialog of the page is up; the strip starts no second one meanwhile.
    bool InModal() const { return modal; }
    void SetModal(bool running) { modal = running; }

private:
    VstHost* LinkedHost() const;
    void Unlink();
    void DestroyStrip();
    void DestroyNotice();
    void DestroyStatus();
    bool Bridged() const;
    void ShowLoadFailure(const VstHost& host);
    void RunFileCommand(PresetFileKind kind, PresetFileAction action);

    ObjectCount counted;
    HWND stripWindow = nullptr;
    HWND noticeWindow = nullptr;  // the text of a page whose effect did not load
    HWND statusWindow = nullptr;  // the status line of an effect in its own process
    HWND parentWindow = nullptr;
    RECT place = {};
    const char* title;
    EffectCore* core = nullptr;
    dshow::ComPtr<IFilterLink> link;
    dshow::ComPtr<IPropertyPageSite> site;
    bool dirty = true;
    bool active = false;
    bool modal = false;
    std::int32_t width;
    std::int32_t height;
};

}  // namespace plex
