/*
 * Keeps the pages linked to one effect in link order without duplicates, and moves the single
 * editor among them. Showing it in a page closes it anywhere else first. Hiding it from the page
 * that holds it reopens it in the most recently linked page that is still active.
 */
#include "page_links.h"

#include <windows.h>

#include <algorithm>

#include "adapter_page.h"
#include "vst_host.h"

namespace plex {

namespace {

// An editor whose frame window went with a destroyed parent is open in name only.
bool EditorFrameGone(VstHost& host)
{
    HWND frame = static_cast<HWND>(host.EditorFrameWindow());
    // A null frame means no editor is open, which does not count as gone.
    return frame != nullptr && !IsWindow(frame);
}

}  // namespace

void PageLinks::Link(AdapterPage* page)
{
    if (page != nullptr && std::find(pages.begin(), pages.end(), page) == pages.end()) {
        pages.push_back(page);
    }
}

void PageLinks::Unlink(AdapterPage* page, VstHost* host)
{
    if (page == nullptr) {
        return;
    }
    if (host != nullptr) {
        // Hidden first so that a page holding the editor hands it on; without a host the page is
        // only forgotten.
        HideEditorOf(*page, *host);
    }
    if (editorPage == page) {
        editorPage = nullptr;
    }
    std::erase(pages, page);
}

void PageLinks::ShowEditorIn(AdapterPage& page, VstHost& host)
{
    // The editor is closed only when another page holds it or its frame died with a destroyed
    // parent.
    if (editorPage != &page || EditorFrameGone(host)) {
        host.CloseEditor();
    }
    editorPage = &page;
    page.PlaceEditor(host);
}

void PageLinks::HideEditorOf(AdapterPage& page, VstHost& host)
{
    if (editorPage != &page) {
        return;
    }
    editorPage = nullptr;
    host.CloseEditor();
    // Walking backwards finds the page linked last; the leaving page is still in the list, so it
    // is skipped.
    for (auto other = pages.rbegin(); other != pages.rend(); ++other) {
        if (*other != &page && (*other)->Active()) {
            editorPage = *other;
            (*other)->PlaceEditor(host);
            break;
        }
    }
}

void PageLinks::InvalidateStrips(bool erase)
{
    for (AdapterPage* page : pages) {
        page->InvalidateStrip(erase);
    }
}

}  // namespace plex
