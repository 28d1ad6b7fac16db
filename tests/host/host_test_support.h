// Shared pieces of the host's tests: fixture paths, a recording owner for VstHost, a catcher for
// the messages the host shows (real message boxes on Windows, standard error elsewhere) and a check
// whether a library is still loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture_note.h"
#include "fixture_probe.h"
#include "plugin_library.h"
#include "vst_host.h"

namespace hosttest {

// The process-wide record the fixtures write into, cleared.
fixture::FixtureProbe& FreshProbe();
fixture::FixtureProbe& Probe();

// Opcodes (and the fixture's own codes) the fixture received since the probe was cleared.
std::vector<fixture::LogEntry> Log();
std::vector<std::int32_t> LogCodes();
// How many calls with code the fixtures received: every one, also past the log's end.
int CountCode(std::int32_t code);
// The values of the entries with code, in order.
std::vector<VstIntPtr> LogValues(std::int32_t code);

// The path of a fixture library, as the platform's loader wants it.
std::string FixturePath(const std::string& name);
// A built effect's path, as the platform's loader wants it.
std::string NativePath(const std::string& path);

// True while the library at path is loaded in this process.
bool IsLoaded(const std::string& path);

// Loads path into host and expects it refused without a message: no effect, the library not left
// loaded.
void ExpectRefusedSilently(plex::VstHost& host, const std::string& path);

using CaptureNote = test::CaptureNote;

class RecordingOwner : public plex::VstHostOwner, public plex::ParamCaptureSink {
public:
    bool hasSink = true;
    std::vector<CaptureNote> notes;
    int stateChanges = 0;
    std::vector<bool> stripInvalidations;  // erase flag of each

    plex::ParamCaptureSink* CaptureSink() override { return hasSink ? this : nullptr; }
    void MarkStateChanged() override { ++stateChanges; }
    void InvalidateProgramStrip(bool erase) override { stripInvalidations.push_back(erase); }

    void BeginCapture(const std::int32_t* indices, std::int32_t count) override
    {
        EXPECT_EQ(count, 1);
        notes.push_back({'B', indices[0], 0.0F});
    }
    void ParamsChanged(const std::int32_t* indices, std::int32_t count, const float* values) override
    {
        EXPECT_EQ(count, 1);
        notes.push_back({'C', indices[0], values[0]});
    }
    void EndCapture(const std::int32_t* indices, std::int32_t count) override
    {
        EXPECT_EQ(count, 1);
        notes.push_back({'E', indices[0], 0.0F});
    }
};

struct ShownMessage {
    std::string title;
    std::string text;
    bool systemModal;  // known on Windows only; always false elsewhere
};

// Collects the messages the host shows while it lives. On Windows a watcher thread finds each
// message box of this process (or, with anyProcess, of any process on the desktop, such as a tool
// the test started), reads its title and text and presses OK; elsewhere standard error is captured.
// Messages() stops collecting and returns what was shown.
class MessageCatcher {
public:
    explicit MessageCatcher(bool anyProcess = false);
    ~MessageCatcher();
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    std::vector<ShownMessage> Messages();

    // Windows needs a display for message boxes; tests that expect one skip without it.
    static bool Available();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace hosttest
