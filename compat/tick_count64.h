/* The millisecond count that stands in for GetTickCount64 where kernel32 lacks it (Windows XP). */
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

ULONGLONG WINAPI CounterMilliseconds(void);

#ifdef __cplusplus
}
#endif
