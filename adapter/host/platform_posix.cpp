// The platform seam on Linux and other POSIX systems: dlopen, messages on standard error, no timer.
#include <dlfcn.h>
#include <sched.h>

#include <cstdio>

#include <atomic>

#include "platform.h"

namespace plex::platform {

namespace {
std::atomic<std::uint32_t> shownCount{0};
thread_local void* messageOwner = nullptr;  // kept only for symmetry: messages go to standard error
}  // namespace

void* SetMessageOwner(void* window)
{
    void* previous = messageOwner;
    messageOwner = window;
    return previous;
}

std::uint32_t MessagesShown()
{
    return shownCount.load();
}

ModuleHandle OpenLibrary(const char* path)
{
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* FindExport(ModuleHandle module, const char* name)
{
    return module != nullptr ? dlsym(module, name) : nullptr;
}

void CloseLibrary(ModuleHandle module)
{
    if (module != nullptr) {
        dlclose(module);
    }
}

void ShowMessage(const char* text, const char* title, MessageStyle /*style*/)
{
    shownCount.fetch_add(1);
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

bool RunGuarded(void (*body)(void*), void* context)
{
    body(context);
    return true;
}

void ReleaseFaultGuard() {}

void YieldThread()
{
    sched_yield();
}

std::uint32_t StartIdleTimer(VstHost* /*host*/)
{
    return 0;
}

void StopIdleTimer(std::uint32_t /*timerId*/, VstHost* /*host*/) {}

void DestroyEditorWindow(void* /*window*/) {}

}  // namespace plex::platform
