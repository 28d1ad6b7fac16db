/*
 * Test-side helpers around one process-wide FixtureProbe, handed out through the exported C
 * function ks_fixture_probe: resetting it, reading its log and counters, locating fixture
 * libraries and checking whether one is loaded. MessageCatcher records the messages shown while it
 * lives. On Windows a watcher thread polls for visible dialog boxes and clicks their OK button;
 * elsewhere stderr is redirected to a temporary file that is parsed once. ExpectRefusedSilently
 * combines these to check that a refused library leaves no message, no effect and no loaded
 * module.
 */
#include "host_test_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#define KS_PROBE_EXPORT __declspec(dllexport)
#else
#include <dlfcn.h>
#include <unistd.h>
#define KS_PROBE_EXPORT __attribute__((visibility("default")))
#endif

namespace {
// Internal linkage: code outside this file reaches it only through ks_fixture_probe, FreshProbe or
// Probe.
fixture::FixtureProbe probe;
}

extern "C" KS_PROBE_EXPORT fixture::FixtureProbe* ks_fixture_probe()
{
    return &probe;
}

namespace hosttest {

// Returns the probe with its log and counters emptied and its switches off; setChunkSize goes back
// to -1 rather than 0.
fixture::FixtureProbe& FreshProbe()
{
    probe.logCount.store(0);
    for (auto& count : probe.codeCounts) {
        count.store(0);
    }
    probe.effect = nullptr;
    probe.master = nullptr;
    probe.lastFrames.store(0);
    probe.lastInPlace.store(false);
    probe.eventCount.store(0);
    probe.holdProcess.store(false);
    probe.inProcess.store(false);
    probe.automateFromSetParameter.store(false);
    probe.setChunkSize.store(-1);
    probe.setChunkIsPreset.store(false);
    probe.faultInIdle.store(false);
    probe.idleFaults.store(0);
    probe.overrideChunkReport.store(false);
    probe.reportedChunkSize.store(0);
    probe.reportNoChunkData.store(false);
    return probe;
}

fixture::FixtureProbe& Probe()
{
    return probe;
}

std::vector<fixture::LogEntry> Log()
{
    // logCount can run past the log's capacity, so the copy is clamped to kLogSize entries.
    const int count = std::min(probe.logCount.load(), fixture::FixtureProbe::kLogSize);
    return {probe.log, probe.log + count};
}

std::vector<std::int32_t> LogCodes()
{
    std::vector<std::int32_t> codes;
    for (const auto& entry : Log()) {
        codes.push_back(entry.code);
    }
    return codes;
}

int CountCode(std::int32_t code)
{
    // Codes below kCountedCodes are read from their own counters; any other code is counted in the
    // log copy, so only logged entries count.
    if (code >= 0 && code < fixture::FixtureProbe::kCountedCodes) {
        return probe.codeCounts[code].load();
    }
    int count = 0;
    for (const auto& entry : Log()) {
        count += entry.code == code ? 1 : 0;
    }
    return count;
}

std::vector<VstIntPtr> LogValues(std::int32_t code)
{
    std::vector<VstIntPtr> values;
    for (const auto& entry : Log()) {
        if (entry.code == code) {
            values.push_back(entry.value);
        }
    }
    return values;
}

std::string NativePath(const std::string& path)
{
    return test::nativePath(path);
}

std::string FixturePath(const std::string& name)
{
#if defined(_WIN32)
    return NativePath(std::string(KS_FIXTURE_DIR) + "/" + name + ".dll");
#else
    return std::string(KS_FIXTURE_DIR) + "/" + name + ".so";
#endif
}

bool IsLoaded(const std::string& path)
{
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    // RTLD_NOLOAD returns a handle only when the library is already loaded; that handle adds a
    // reference, which dlclose gives back.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
#endif
}

void ExpectRefusedSilently(plex::VstHost& host, const std::string& path)
{
    // Created before the load so that any message shown during it is caught.
    MessageCatcher catcher;
    host.LoadPlugin(path.c_str());
    EXPECT_TRUE(catcher.Messages().empty()) << path;
    EXPECT_FALSE(host.HasEffect()) << path;
    EXPECT_FALSE(IsLoaded(path)) << path;
}

#if defined(_WIN32)

struct MessageCatcher::State {
    bool anyProcess = false;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<ShownMessage> messages;
    // Boxes already recorded: a clicked box may still be visible on the next pass and must not be
    // recorded twice.
    std::vector<HWND> answered;
    std::thread watcher;
};

namespace {

struct Search {
    DWORD process;  // 0: any process
    std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBoxes(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    // #32770 is the dialog window class that message boxes use; invisible dialogs are left alone.
    if ((search->process == 0 || process == search->process) && std::string(className) == "#32770" &&
        IsWindowVisible(window)) {
        search->boxes.push_back(window);
    }
    return TRUE;
}

BOOL CALLBACK FindStaticText(HWND child, LPARAM param)
{
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    if (std::string(className) == "Static" && text[0] != '\0') {
        *reinterpret_cast<std::string*>(param) = text;
        // FALSE stops the enumeration at the first non-empty Static child, taken as the box's
        // message text.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

MessageCatcher::MessageCatcher(bool anyProcess) : state(std::make_unique<State>())
{
    State* s = state.get();
    s->anyProcess = anyProcess;
    // The thread keeps a raw pointer to State, which stays valid because the destructor joins the
    // thread before state is freed.
    s->watcher = std::thread([s] {
        while (!s->stop.load()) {
            Search search{s->anyProcess ? 0 : GetCurrentProcessId(), {}};
            EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&search));
            for (HWND box : search.boxes) {
                std::lock_guard guard(s->lock);
                if (std::find(s->answered.begin(), s->answered.end(), box) != s->answered.end()) {
                    continue;
                }
                char title[512] = {};
                GetWindowTextA(box, title, sizeof title);
                std::string text;
                EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&text));
                const bool topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                s->messages.push_back({title, text, topmost});
                s->answered.push_back(box);
                // Posted rather than sent, so the watcher does not wait for the box to close.
                PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

MessageCatcher::~MessageCatcher()
{
    // Stop must be set before the join, or the polling loop would never end.
    state->stop.store(true);
    state->watcher.join();
}

std::vector<ShownMessage> MessageCatcher::Messages()
{
    std::lock_guard guard(state->lock);
    return state->messages;
}

bool MessageCatcher::Available()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

#else

struct MessageCatcher::State {
    int savedError = -1;
    std::FILE* capture = nullptr;
    bool stopped = false;
    std::vector<ShownMessage> messages;
};

MessageCatcher::MessageCatcher(bool /*anyProcess*/) : state(std::make_unique<State>())
{
    // Flushed first so output written before the catcher reaches the real stderr, not the capture.
    std::fflush(stderr);
    state->capture = std::tmpfile();
    state->savedError = dup(STDERR_FILENO);
    dup2(fileno(state->capture), STDERR_FILENO);
}

MessageCatcher::~MessageCatcher()
{
    // Restores stderr if Messages has not done so yet.
    Messages();
    std::fclose(state->capture);
}

std::vector<ShownMessage> MessageCatcher::Messages()
{
    // Only the first call ends the capture and parses it; later calls return the same list, and
    // stderr output after that first call is not caught.
    if (!state->stopped) {
        state->stopped = true;
        // Buffered output is flushed into the capture before stderr is pointed back.
        std::fflush(stderr);
        dup2(state->savedError, STDERR_FILENO);
        close(state->savedError);
        std::rewind(state->capture);
        char line[1024];
        while (std::fgets(line, sizeof line, state->capture) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            // "title: text"; titles of the host's messages hold no ": ".
            const auto split = text.find(": ");
            // Lines without ": " are dropped; the split is at the first ": ", so the text may hold
            // more. Stderr lines carry no topmost flag, so it is false.
            if (split != std::string::npos) {
                state->messages.push_back({text.substr(0, split), text.substr(split + 2), false});
            }
        }
    }
    return state->messages;
}

bool MessageCatcher::Available()
{
    // Capturing stderr needs no display.
    return true;
}

#endif

}  // namespace hosttest
