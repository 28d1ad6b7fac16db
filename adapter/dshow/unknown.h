// The non-delegating unknown that every COM object of the adapter is built on.
//
// An object has two IUnknown faces. Its non-delegating one (INonDelegatingUnknown, handed out as a
// small IUnknown that forwards to it) owns the reference count and answers queries for the object's own
// interfaces. Every other interface of the object delegates its three IUnknown methods to the owner: the
// outer object when the object is aggregated, otherwise the object's own non-delegating unknown. The count
// starts at 0: whoever creates the object takes its first reference through a query. The last
// release deletes the object through its virtual destructor.
#pragma once

#include <windows.h>

#include <unknwn.h>

namespace plex::dshow {

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Hands out iface with one reference added through it; the usual answer of a query.
template <class I> HRESULT GetInterface(I* iface, void** out)
{
    *out = iface;
    iface->AddRef();
    return S_OK;
}

class NonDelegatingUnknown : public INonDelegatingUnknown {
public:
    // outer: the aggregating object, or null for a stand-alone object.
    explicit NonDelegatingUnknown(IUnknown* outer);
    virtual ~NonDelegatingUnknown() = default;
    NonDelegatingUnknown(const NonDelegatingUnknown&) = delete;
    NonDelegatingUnknown& operator=(const NonDelegatingUnknown&) = delete;

    // Answers IUnknown with the non-delegating unknown; E_POINTER for a null out-pointer,
    // E_NOINTERFACE for everything else. Derived objects answer their interfaces first.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The unknown that the object's interfaces delegate to.
    IUnknown* GetOwner() const { return owner; }
    // The object's own non-delegating unknown, as the IUnknown an aggregating object holds.
    IUnknown* GetNonDelegatingUnknown() { return &inner; }

private:
    // The non-delegating unknown as an IUnknown of its own: its three methods call the object's
    // non-delegating ones, so a caller holding it needs to know nothing of the object's layout.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(NonDelegatingUnknown& object) : object(object) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
        {
            return object.NonDelegatingQueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return object.NonDelegatingAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return object.NonDelegatingRelease(); }

    private:
        NonDelegatingUnknown& object;
    };

    InnerUnknown inner{*this};
    IUnknown* owner;
    volatile LONG references = 0;
};

}  // namespace plex::dshow
