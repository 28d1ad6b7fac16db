// ChildProcess: a program the test starts (plexgraph, regsvr32) and waits for, as a user would run
// it from a command line. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace test {

class ChildProcess {
public:
    explicit ChildProcess(std::string command)
    {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            process = {};
        }
    }
    ~ChildProcess()
    {
        if (process.hProcess != nullptr) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process.hProcess != nullptr; }
    DWORD Id() const { return process.dwProcessId; }

    // The exit code, or -1 when the program did not start or did not end within timeoutMs (it is
    // then ended, so that no stray process outlives the test).
    int Wait(DWORD timeoutMs = INFINITE)
    {
        if (!Started()) {
            return -1;
        }
        DWORD code = static_cast<DWORD>(-1);
        if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
        } else {
            TerminateProcess(process.hProcess, code);
        }
        return static_cast<int>(code);
    }

private:
    PROCESS_INFORMATION process = {};
};

}  // namespace test
