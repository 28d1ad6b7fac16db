/*
 * Implements the media type helpers and the MediaType wrapper around one AM_MEDIA_TYPE. A copy
 * duplicates the format block in task memory and adds a reference on pUnk, and FreeMediaType
 * undoes both and zeroes the record, so a MediaType releases what its own copy took.
 */
#include "media_type.h"

#include <cstring>

namespace plex::dshow {

namespace {

void MakeEmpty(AM_MEDIA_TYPE& type)
{
    std::memset(&type, 0, sizeof type);
}

}  // namespace

HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source)
{
    // The plain assignment copies every field; the format pointer and pUnk are then made the
    // copy's own.
    target = source;
    // A format block is copied only when both a size and a pointer are given; otherwise the copy
    // gets neither, so a size of 24 with a null pointer becomes 0.
    if (source.cbFormat != 0 && source.pbFormat) {
        target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (!target.pbFormat) {
            // Zeroed before pUnk gets its reference, so a failed copy owns nothing.
            MakeEmpty(target);
            return E_OUTOFMEMORY;
        }
        std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
    } else {
        target.pbFormat = nullptr;
        target.cbFormat = 0;
    }
    if (target.pUnk) {
        target.pUnk->AddRef();
    }
    return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
    }
    if (type.pUnk) {
        type.pUnk->Release();
    }
    MakeEmpty(type);
}

AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& type)
{
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!copy) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(*copy, type))) {
        CoTaskMemFree(copy);
        return nullptr;
    }
    return copy;
}

void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (type) {
        FreeMediaType(*type);
        CoTaskMemFree(type);
    }
}

bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype ||
        a.cbFormat != b.cbFormat) {
        return false;
    }
    // With equal sizes of 0 the pointers are not read; a nonzero size with either pointer null
    // counts as unequal.
    return a.cbFormat == 0 ||
           (a.pbFormat && b.pbFormat && std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern)
{
    if (pattern.majortype != GUID_NULL && pattern.majortype != type.majortype) {
        return false;
    }
    if (pattern.subtype != GUID_NULL && pattern.subtype != type.subtype) {
        return false;
    }
    // A pattern whose format type is GUID_NULL ignores the format block entirely.
    if (pattern.formattype != GUID_NULL) {
        if (pattern.formattype != type.formattype || pattern.cbFormat != type.cbFormat) {
            return false;
        }
        if (pattern.cbFormat != 0 && (!pattern.pbFormat || !type.pbFormat ||
                                      std::memcmp(pattern.pbFormat, type.pbFormat, pattern.cbFormat) != 0)) {
            return false;
        }
    }
    return true;
}

bool MediaTypeIsComplete(const AM_MEDIA_TYPE& type)
{
    return type.majortype != GUID_NULL && type.subtype != GUID_NULL && type.formattype != GUID_NULL;
}

MediaType::MediaType()
{
    MakeEmpty(type);
}

MediaType::MediaType(const MediaType& other) : MediaType()
{
    // The delegated default constructor has already emptied the record, so Set's free finds
    // nothing to release.
    Set(other.type);
}

MediaType::~MediaType()
{
    FreeMediaType(type);
}

MediaType& MediaType::operator=(const MediaType& other)
{
    if (this != &other) {
        Set(other.type);
    }
    return *this;
}

HRESULT MediaType::Set(const AM_MEDIA_TYPE& source)
{
    AM_MEDIA_TYPE copy;
    HRESULT hr = CopyMediaType(copy, source);
    // The held type is freed whether or not the copy worked, so on failure the MediaType is left
    // empty, not holding the old type.
    FreeMediaType(type);
    if (SUCCEEDED(hr)) {
        type = copy;
    }
    return hr;
}

void MediaType::AdoptFormat(BYTE* format, ULONG size)
{
    if (type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
    }
    type.pbFormat = format;
    // A null block leaves the size at 0, whatever size is passed.
    type.cbFormat = format ? size : 0;
}

BYTE* MediaType::AllocFormat(ULONG size)
{
    auto* format = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (format) {
        std::memset(format, 0, size);
    }
    // When allocation fails, the old block is still freed and the type keeps no format.
    AdoptFormat(format, size);
    return format;
}

void MediaType::Clear()
{
    FreeMediaType(type);
}

}  // namespace plex::dshow
