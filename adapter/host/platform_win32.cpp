// The platform seam on Windows: LoadLibraryA, MessageBoxA, a processor-fault guard and the host's
// 40 ms thread timer.
//
// The fault guard: gcc has no __try, so a vectored exception handler, active only on the thread
// that is inside RunGuarded, turns a processor fault into a jump back to RunGuarded. The jump uses
// the compiler's own setjmp/longjmp pair, which restores the registers without unwinding, so it
// works the same on 32-bit and 64-bit Windows and does not depend on the frames in between having
// unwind information.
#include <windows.h>

#include <atomic>

#include "host_timer_table.h"
#include "platform.h"

namespace plex::platform {

namespace {
std::atomic<std::uint32_t> shownCount{0};
thread_local HWND messageOwner = nullptr;
}  // namespace

void* SetMessageOwner(void* window)
{
    HWND previous = messageOwner;
    messageOwner = static_cast<HWND>(window);
    return previous;
}

std::uint32_t MessagesShown()
{
    return shownCount.load();
}

namespace {

// One jump target per thread; null while the thread is not inside RunGuarded.
thread_local void** guardTarget = nullptr;
// The process-wide handler that RunGuarded installs; null until the first guarded call.
std::atomic<void*> faultHandler{nullptr};

bool IsProcessorFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
        return true;
    default:
        return false;
    }
}

[[noreturn]] __attribute__((noinline)) void JumpBack(void** target)
{
    __builtin_longjmp(target, 1);
}

LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* info)
{
    if (guardTarget == nullptr || !IsProcessorFault(info->ExceptionRecord->ExceptionCode)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    void** target = guardTarget;
    guardTarget = nullptr;
    JumpBack(target);
}

__attribute__((noinline)) bool RunWithTarget(void (*body)(void*), void* context)
{
    void* target[5] = {};
    if (__builtin_setjmp(target) != 0) {
        return false;
    }
    guardTarget = target;
    body(context);
    guardTarget = nullptr;
    return true;
}

void CALLBACK HostTimerProc(HWND /*window*/, UINT /*message*/, UINT_PTR timerId, DWORD /*time*/)
{
    HostTimerTable::Instance().Tick(static_cast<std::uint32_t>(timerId));
}

}  // namespace

ModuleHandle OpenLibrary(const char* path)
{
    return reinterpret_cast<ModuleHandle>(LoadLibraryA(path));
}

void* FindExport(ModuleHandle module, const char* name)
{
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseLibrary(ModuleHandle module)
{
    if (module != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module));
    }
}

void ShowMessage(const char* text, const char* title, MessageStyle style)
{
    shownCount.fetch_add(1);
    const bool systemModal = style == MessageStyle::SystemModal;
    const UINT flags = systemModal ? MB_OK | MB_SYSTEMMODAL : MB_OK;
    MessageBoxA(systemModal ? nullptr : messageOwner, text, title, flags);
}

void ReleaseFaultGuard()
{
    if (void* installed = faultHandler.exchange(nullptr)) {
        RemoveVectoredExceptionHandler(installed);
    }
}

bool RunGuarded(void (*body)(void*), void* context)
{
    // Installed on first use and kept (outside RunGuarded it passes every exception on) until the
    // module that holds it detaches (ReleaseFaultGuard).
    if (!faultHandler.load()) {
        void* installed = AddVectoredExceptionHandler(1, FaultHandler);
        void* expected = nullptr;
        if (!faultHandler.compare_exchange_strong(expected, installed)) {
            RemoveVectoredExceptionHandler(installed);
        }
    }
    void** outer = guardTarget;
    const bool completed = RunWithTarget(body, context);
    guardTarget = outer;
    return completed;
}

void YieldThread()
{
    Sleep(0);
}

std::uint32_t StartIdleTimer(VstHost* host)
{
    const auto timerId = static_cast<std::uint32_t>(SetTimer(nullptr, 0, 40, HostTimerProc));
    HostTimerTable::Instance().Add(timerId, host);
    return timerId;
}

void StopIdleTimer(std::uint32_t timerId, VstHost* /*host*/)
{
    KillTimer(nullptr, timerId);
    HostTimerTable::Instance().Remove(timerId);
}

void DestroyEditorWindow(void* window)
{
    if (window != nullptr) {
        DestroyWindow(static_cast<HWND>(window));
    }
}

}  // namespace plex::platform
