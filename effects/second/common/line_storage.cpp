/*
 * Obtains and gives back zero-filled sample blocks. On Windows a block is a locked global-memory
 * allocation, whose handle is found again from the pointer when the block is released; elsewhere
 * the block comes from calloc and goes back through free.
 */
#include "line_storage.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace second {

float* obtainZeroedStorage(std::int32_t byteSize)
{
    if (byteSize <= 0) {
        return nullptr;
    }
#if defined(_WIN32)
    HGLOBAL handle = GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(byteSize));
    if (handle == nullptr) {
        return nullptr;
    }
    void* block = GlobalLock(handle);
    if (block == nullptr) {
        // A block that cannot be locked is freed at once, and the null pointer is returned.
        GlobalFree(handle);
    }
    return static_cast<float*>(block);
#else
    return static_cast<float*>(std::calloc(static_cast<std::size_t>(byteSize), 1));
#endif
}

void releaseStorage(float* samples)
{
    if (samples == nullptr) {
        return;
    }
#if defined(_WIN32)
    HGLOBAL handle = GlobalHandle(samples);
    if (handle != nullptr) {
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
#else
    std::free(samples);
#endif
}

}  // namespace second
