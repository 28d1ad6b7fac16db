// ComApartment: COM (or OLE, for threads with property frames and common dialogs) initialised on
// the calling thread for the object's life, and uninitialised again when, and only when, the
// initialisation succeeded.
#pragma once

#include <objbase.h>
#include <ole2.h>

namespace plex::dshow {

enum class Apartment { MultiThreaded, SingleThreaded, Ole };

class ComApartment {
public:
    explicit ComApartment(Apartment kind = Apartment::MultiThreaded) : kind(kind), result(Initialize(kind)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result)) {
            if (kind == Apartment::Ole) {
                OleUninitialize();
            } else {
                CoUninitialize();
            }
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool Ok() const { return SUCCEEDED(result); }

private:
    static HRESULT Initialize(Apartment kind)
    {
        switch (kind) {
        case Apartment::Ole:
            return OleInitialize(nullptr);
        case Apartment::SingleThreaded:
            return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        case Apartment::MultiThreaded:
            break;
        }
        return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }

    Apartment kind;
    HRESULT result;
};

}  // namespace plex::dshow
