/*
 * Shows a filter's property pages in the system property frame. It asks the filter's
 * ISpecifyPropertyPages for its page classes and passes them to OleCreatePropertyFrame, with the
 * filter as the only object. PageList frees the returned array on every exit path. A filter that
 * lists no pages gets E_FAIL instead of an empty frame.
 */
#include "page_frame.h"

#include <ocidl.h>
#include <olectl.h>

#include "com_ptr.h"

namespace plex::graph {

namespace {

// The page list of ISpecifyPropertyPages, freed with the task allocator.
class PageList {
public:
    // The array comes from the task allocator. CoTaskMemFree accepts null, so a list that was
    // never filled is freed without harm.
    ~PageList() { CoTaskMemFree(pages.pElems); }
    CAUUID* Out() { return &pages; }
    const CAUUID& Get() const { return pages; }

private:
    CAUUID pages = {};
};

}  // namespace

HRESULT ShowPropertyFrame(IBaseFilter* filter, const wchar_t* caption)
{
    dshow::ComPtr<ISpecifyPropertyPages> specify;
    HRESULT hr = filter->QueryInterface(IID_ISpecifyPropertyPages, specify.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    PageList pages;
    hr = specify->GetPages(pages.Out());
    if (FAILED(hr) || pages.Get().cElems == 0) {
        return FAILED(hr) ? hr : E_FAIL;
    }
    IUnknown* objects[] = {filter};
    return OleCreatePropertyFrame(nullptr, 0, 0, caption, 1, objects, pages.Get().cElems, pages.Get().pElems,
                                  GetUserDefaultLCID(), 0, nullptr);
}

}  // namespace plex::graph
