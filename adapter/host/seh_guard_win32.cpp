// RunGuarded on Windows: a structured-exception frame around one call, as __try/__except would make
// it, for a compiler without __try.
//
// The guard is a small assembly trampoline, GuardedCall(body, context), that calls body(context)
// inside a frame with an exception handler of its own. The system consults that handler only for an
// exception that no frame nearer to the fault has handled: an effect that probes memory with
// IsBadReadPtr, or handles its own faults and C++ exceptions, and the system loader catching a fault
// in a DllMain, all keep their exceptions. For one that reaches the handler, the handler asks the
// system to unwind the frames between the fault and the trampoline (each of them is called once more
// with EXCEPTION_UNWINDING, so their own cleanup runs and their records leave the handler chain) and
// then resumes the trampoline at its recovery point, which returns 0.
//
// i686: frame-based handling. The trampoline links an EXCEPTION_REGISTRATION record (previous
//   record, handler) on its stack into the thread's chain at fs:[0] and unlinks it on the way out.
//   The handler, a __cdecl function, calls RtlUnwind(record, ...) which calls and removes every
//   record above ours, and then continues in the trampoline with the stack pointer at the record;
//   it never returns to the dispatcher, whose own frame the unwind has left behind.
// x86_64: table-based handling. The trampoline's unwind information names the handler as its
//   language-specific handler (.seh_handler, for the dispatch pass only). The handler calls
//   RtlUnwindEx(establisher frame, recovery address, ...), which unwinds the frames in between with
//   their unwind information and restores the trampoline's context at the recovery address.
//
// Either way the handler answers ExceptionContinueSearch while a later unwind passes through it, and
// takes every exception code: an access violation as well as an exception raised by RaiseException
// or another compiler's C++ exception that no frame inside catches, none of which may leave an
// effect into the host. Our own C++ exceptions are caught by a catch clause inside the trampoline.
#include <windows.h>

#include "platform.h"

extern "C" {
// The trampoline: returns 1 when body returned, 0 when the handler took an exception inside it.
int plex_GuardedCall(void (*body)(void*), void* context);
// Where the trampoline resumes after an exception; returns 0 from plex_GuardedCall.
void plex_GuardRecover();
EXCEPTION_DISPOSITION plex_GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                        void* dispatcherContext);
}

#if defined(__i386__)

// The record sits at the stack pointer after the trampoline's five pushes (ebp, ebx, esi, edi,
// handler, previous): from it, the epilogue restores the saved registers itself.
// plex_GuardUnwind(record, exceptionRecord) unwinds to the record and continues at the recovery point.
extern "C" [[noreturn]] void plex_GuardUnwind(void* frame, EXCEPTION_RECORD* record);

asm(R"(
    .text
    .globl _plex_GuardedCall
    .def _plex_GuardedCall; .scl 2; .type 32; .endef
    .p2align 4
_plex_GuardedCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl $_plex_GuardHandler      # EXCEPTION_REGISTRATION.Handler
    pushl %fs:0                    # EXCEPTION_REGISTRATION.Next
    movl %esp, %fs:0               # the record heads the thread's chain
    pushl 12(%ebp)
    call *8(%ebp)                  # body(context)
    addl $4, %esp
    movl $1, %eax
1:  popl %fs:0                     # unlink: the chain is as it was on entry
    addl $4, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _plex_GuardRecover
_plex_GuardRecover:                # entered with %esp at the record, by plex_GuardUnwind
    xorl %eax, %eax
    jmp 1b

    .globl _plex_GuardUnwind
    .def _plex_GuardUnwind; .scl 2; .type 32; .endef
    .p2align 4
_plex_GuardUnwind:
    pushl $0                       # ReturnValue
    pushl 12(%esp)                 # ExceptionRecord
    pushl $_plex_GuardRecover      # TargetIp (not used by the i386 unwinder)
    pushl 16(%esp)                 # TargetFrame: the record
    call _RtlUnwind@16             # calls and removes every record above ours
    movl 4(%esp), %esp             # the unwound frames are gone: continue on the trampoline's stack
    jmp _plex_GuardRecover
)");

extern "C" EXCEPTION_DISPOSITION plex_GuardHandler(EXCEPTION_RECORD* record, void* frame,
                                                   CONTEXT* /*context*/, void* /*dispatcherContext*/)
{
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    plex_GuardUnwind(frame, record);
}

#elif defined(__x86_64__)

asm(R"(
    .text
    .globl plex_GuardedCall
    .def plex_GuardedCall; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc plex_GuardedCall
    .seh_handler plex_GuardHandler, @except
plex_GuardedCall:
    subq $40, %rsp                 # the callee's home space, and 16-byte alignment at the call
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax                    # body(context)
    movl $1, %eax
    addq $40, %rsp
    ret
    .globl plex_GuardRecover
plex_GuardRecover:                 # RtlUnwindEx restores the frame here, %rax = 0
    xorl %eax, %eax
    addq $40, %rsp
    ret
    .seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION plex_GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                   void* dispatcherContext)
{
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    auto* dispatch = static_cast<DISPATCHER_CONTEXT*>(dispatcherContext);
    RtlUnwindEx(frame, reinterpret_cast<void*>(plex_GuardRecover), record, nullptr, context,
                dispatch->HistoryTable);
    return ExceptionContinueSearch;  // not reached: the unwind continues in the trampoline
}

#else
#error "the structured-exception guard is written for i686 and x86_64"
#endif

namespace plex::platform {

namespace {

struct GuardedBody {
    void (*body)(void*);
    void* context;
    bool threw;
};

// A C++ exception of our own code is caught here, by the compiler's own means (on i686 gcc's C++
// exceptions are not structured exceptions at all), with its frames' destructors run.
void CallBody(void* guarded)
{
    auto* call = static_cast<GuardedBody*>(guarded);
    try {
        call->body(call->context);
    } catch (...) {
        call->threw = true;
    }
}

}  // namespace

bool RunGuarded(void (*body)(void*), void* context)
{
    GuardedBody call = {body, context, false};
    return plex_GuardedCall(CallBody, &call) != 0 && !call.threw;
}

}  // namespace plex::platform
