// The platform seam on Linux and other POSIX systems: dlopen, messages on standard error, no timer.
#include <dlfcn.h>
#include <sched.h>

#include <cstdio>
#include <cstring>

#include <atomic>
#include <string>

#include "platform.h"

namespace plex::platform {

namespace {
std::atomic<std::uint32_t> shownCount{0};
std::atomic<MessageRelay> messageRelay{nullptr};
thread_local std::string loadFailure;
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
    // dlopen searches the library path for a name without a slash; a user naming a file means the
    // one in the current folder.
    const std::string file = std::strchr(path, '/') == nullptr ? std::string("./") + path : std::string(path);
    ModuleHandle module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* reason = module == nullptr ? dlerror() : nullptr;
    loadFailure = reason != nullptr ? reason : "";
    return module;
}

const char* LoadFailure()
{
    return loadFailure.c_str();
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

MessageRelay SetMessageRelay(MessageRelay relay)
{
    return messageRelay.exchange(relay);
}

void ShowMessage(const char* text, const char* title, MessageStyle style)
{
    shownCount.fetch_add(1);
    if (MessageRelay relay = messageRelay.load(); relay != nullptr) {
        relay(text, title, style);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

bool RunGuarded(void (*body)(void*), void* context)
{
    body(context);
    return true;
}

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
