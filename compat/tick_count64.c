/* GetTickCount64 for Windows XP.
 *
 * The threads runtime that the compiler links statically into every module calls GetTickCount64,
 * which kernel32 exports from Windows Vista on. A module that imports it does not load on Windows
 * XP at all, so this file supplies the import slot itself: the runtime's call goes through the
 * pointer below, which leads to kernel32's own function where the system has one and otherwise
 * to a millisecond count taken from the performance counter (monotonic, no 49-day wrap). */
#include "tick_count64.h"

typedef ULONGLONG(WINAPI* TickCount64Function)(void);

ULONGLONG WINAPI CounterMilliseconds(void)
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
        !QueryPerformanceCounter(&counter)) {
        return GetTickCount();
    }
    ULONGLONG ticks = (ULONGLONG)counter.QuadPart;
    ULONGLONG perSecond = (ULONGLONG)frequency.QuadPart;
    return ticks / perSecond * 1000u + ticks % perSecond * 1000u / perSecond;
}

static TickCount64Function FindTickCount64(void)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel != NULL ? GetProcAddress(kernel, "GetTickCount64") : NULL;
    return found != NULL ? (TickCount64Function)(void (*)(void))found : CounterMilliseconds;
}

/* The first call looks the function up; two threads racing here store the same answer. */
static ULONGLONG WINAPI FirstTickCount64(void);
static volatile TickCount64Function resolved = FirstTickCount64;

static ULONGLONG WINAPI FirstTickCount64(void)
{
    TickCount64Function function = FindTickCount64();
    resolved = function;
    return function();
}

static ULONGLONG WINAPI TickCount64(void)
{
    return resolved();
}

/* The import slot the runtime's code refers to (its name as the linker sees it). */
#if defined(_WIN64)
TickCount64Function tickCount64Slot __asm__("__imp_GetTickCount64") = TickCount64;
#else
TickCount64Function tickCount64Slot __asm__("__imp__GetTickCount64@0") = TickCount64;
#endif
