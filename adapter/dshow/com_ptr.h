// ComPtr: one counted reference to a COM interface, released when the holder goes away.
#pragma once

#include <unknwn.h>

#include <utility>

namespace plex::dshow {

template <class T> class ComPtr {
public:
    ComPtr() = default;
    // Takes a new reference to p.
    explicit ComPtr(T* p) : ptr(p)
    {
        if (ptr) {
            ptr->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr) {}
    ComPtr(ComPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(ptr, other.ptr);
        return *this;
    }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T* p)
    {
        ComPtr result;
        result.ptr = p;
        return result;
    }

    void Reset()
    {
        if (T* old = std::exchange(ptr, nullptr)) {
            old->Release();
        }
    }

    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(ptr, nullptr); }

    // Out-parameter for functions that hand back a new reference; drops the old one first.
    T** Out()
    {
        Reset();
        return &ptr;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // Queries the held object for another interface.
    template <class U> ComPtr<U> As() const
    {
        ComPtr<U> result;
        if (ptr) {
            ptr->QueryInterface(__uuidof(U), result.OutVoid());
        }
        return result;
    }

    // Hands the held reference out through a COM out-parameter, adding one for the caller.
    HRESULT CopyTo(T** out) const
    {
        if (!out) {
            return E_POINTER;
        }
        *out = ptr;
        if (ptr) {
            ptr->AddRef();
        }
        return S_OK;
    }

    T* Get() const { return ptr; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    T* ptr = nullptr;
};

// True when both pointers lead to the same COM object (compared by their IUnknown identity).
inline bool SameObject(IUnknown* a, IUnknown* b)
{
    if (a == b) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    ComPtr<IUnknown> ua;
    ComPtr<IUnknown> ub;
    a->QueryInterface(IID_IUnknown, ua.OutVoid());
    b->QueryInterface(IID_IUnknown, ub.OutVoid());
    return ua.Get() == ub.Get();
}

}  // namespace plex::dshow
