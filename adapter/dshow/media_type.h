// MediaType: an AM_MEDIA_TYPE that owns its format block and its pUnk reference, and the helpers
// that copy media types into the task memory a caller of IEnumMediaTypes or
// IPin::ConnectionMediaType frees.
#pragma once

#include <windows.h>

#include <strmif.h>

namespace plex::dshow {

// Deep copy of source into target (format block in task memory, pUnk referenced). On failure target
// is left empty and E_OUTOFMEMORY returned.
HRESULT CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source);

// Frees what CopyMediaType allocated inside type and empties it; the record itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);

// A task-memory copy of type, as IEnumMediaTypes::Next hands out; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& type);

// Frees a record made by CreateMediaTypeCopy (or handed out by another filter's enumerator).
void DeleteMediaType(AM_MEDIA_TYPE* type);

// Equal major type, subtype, format type and format block.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// True when every field of pattern that is not GUID_NULL equals the one in type; a pattern with a
// format type also needs an equal format block.
bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern);

// True when major type, subtype and format type are all given.
bool MediaTypeIsComplete(const AM_MEDIA_TYPE& type);

class MediaType {
public:
    MediaType();
    MediaType(const MediaType& other);
    ~MediaType();
    MediaType& operator=(const MediaType& other);

    // Replaces the held type by a copy of type.
    HRESULT Set(const AM_MEDIA_TYPE& type);
    // Takes ownership of a format block allocated with CoTaskMemAlloc.
    void AdoptFormat(BYTE* format, ULONG size);
    // Allocates a zeroed format block of size bytes; null on failure.
    BYTE* AllocFormat(ULONG size);
    void Clear();

    bool IsEmpty() const { return type.majortype == GUID_NULL; }
    const AM_MEDIA_TYPE& Get() const { return type; }
    AM_MEDIA_TYPE& Get() { return type; }
    const AM_MEDIA_TYPE* operator->() const { return &type; }
    AM_MEDIA_TYPE* operator->() { return &type; }

private:
    AM_MEDIA_TYPE type;
};

}  // namespace plex::dshow
