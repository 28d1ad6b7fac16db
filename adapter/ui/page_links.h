// PageLinks: the property pages linked to one filter, and the one among them whose window shows the
// filter's editor. A filter has one editor, so its pages hand it over: the page activated last takes
// it from whichever page held it; a page that is deactivated or released while holding it closes it
// and hands it back to another page that is still active. Used on the pages' thread only.
#pragma once

#include <vector>

namespace plex {

class AdapterPage;
class VstHost;

class PageLinks {
public:
    void Link(AdapterPage* page);
    // Forgets page; when page holds the editor, the editor is hidden first (see HideEditorOf).
    void Unlink(AdapterPage* page, VstHost* host);
    // The page linked last, or null.
    AdapterPage* Last() const { return pages.empty() ? nullptr : pages.back(); }
    // The page whose window shows the editor, or null.
    AdapterPage* EditorPage() const { return editorPage; }

    // Opens the editor in page's window, closing it first wherever else it is open (in another
    // page, or in a window that is gone).
    void ShowEditorIn(AdapterPage& page, VstHost& host);
    // When page holds the editor: closes it, then opens it in the active page linked last, if any.
    void HideEditorOf(AdapterPage& page, VstHost& host);
    // Repaints every linked page's strip.
    void InvalidateStrips(bool erase);

private:
    std::vector<AdapterPage*> pages;
    AdapterPage* editorPage = nullptr;
};

}  // namespace plex
