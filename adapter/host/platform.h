// The host's small window onto the operating system: loading and freeing effect libraries, telling
// the user of a failure, guarding a call against a crash inside an effect, yielding the processor
// and the idle timer. Windows builds use the Win32 calls; other builds use dlopen and standard error.
#pragma once

#include <cstdint>

namespace plex {

class VstHost;

namespace platform {

using ModuleHandle = void*;

// Opens a library; null when it cannot be loaded. A POSIX path without a folder names a file in
// the current folder, as it does on Windows (dlopen would search the library path instead).
ModuleHandle OpenLibrary(const char* path);
// Why the last OpenLibrary of this thread failed, in the system loader's words; empty after one
// that succeeded.
const char* LoadFailure();
// Looks up an exported function by name; null when the library has no such export.
void* FindExport(ModuleHandle module, const char* name);
void CloseLibrary(ModuleHandle module);

enum class MessageStyle {
    SystemModal,  // loading failures: system-modal, OK button, no owner
    Plain,        // file failures: OK button, owned by this thread's message owner (if any)
};

// The window (a window handle, or null) that owns the Plain messages this thread shows from now on;
// returns the one before. The property page sets its top-level window while a file command runs,
// so that a failure's message opens over the page and keeps it disabled until acknowledged.
void* SetMessageOwner(void* window);

// Sets the thread's message owner for its lifetime and puts the previous one back.
class MessageOwnerScope {
public:
    explicit MessageOwnerScope(void* window) : previous(SetMessageOwner(window)) {}
    ~MessageOwnerScope() { SetMessageOwner(previous); }
    MessageOwnerScope(const MessageOwnerScope&) = delete;
    MessageOwnerScope& operator=(const MessageOwnerScope&) = delete;

private:
    void* previous;
};

// Tells the user of a failure and waits for the acknowledgement (a message box on Windows, a line
// on standard error elsewhere).
void ShowMessage(const char* text, const char* title, MessageStyle style);
// Where ShowMessage sends this process's messages instead of showing them: a helper process that
// runs an effect for a host elsewhere hands them on to that host. Null (the default) shows them.
// Returns the relay before.
using MessageRelay = void (*)(const char* text, const char* title, MessageStyle style);
MessageRelay SetMessageRelay(MessageRelay relay);
// How many messages this process has shown so far; a tool compares it around an operation to learn
// whether the operation failed.
std::uint32_t MessagesShown();

// Runs body(context) and returns true when it ran to its end; returns false when a structured
// exception (an access violation, a division by zero, an exception raised and not handled) or a
// C++ exception left body. A structured exception is taken only when no handler inside body took
// it, and the frames between are unwound by the system before this returns, so their own exception
// handlers and cleanup run (gcc's frames run no cleanup for a structured exception, so body's own
// frames keep nothing that needs it). Without structured exceptions (non-Windows builds) the body
// just runs.
bool RunGuarded(void (*body)(void*), void* context);

void YieldThread();

// The host's 40 ms idle timer. Windows: a thread timer without a window whose ticks reach
// host->Idle() through the process-wide timer table; returns the timer identifier. Elsewhere there
// is no timer and the result is 0.
std::uint32_t StartIdleTimer(VstHost* host);
void StopIdleTimer(std::uint32_t timerId, VstHost* host);

// Destroys a window created for an effect's editor (Windows only; a no-op elsewhere).
void DestroyEditorWindow(void* window);

}  // namespace platform
}  // namespace plex
