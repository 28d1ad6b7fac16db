// The top-level windows of a process, as another process finds them on the desktop. Windows only.
#pragma once

#include <windows.h>

#include <vector>

namespace test {

namespace detail {

struct ProcessWindowSearch {
    DWORD process;
    bool visibleOnly;
    std::vector<HWND> found;
};

inline BOOL CALLBACK NoteWindowOfProcess(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<ProcessWindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && (!search->visibleOnly || IsWindowVisible(window))) {
        search->found.push_back(window);
    }
    return TRUE;
}

}  // namespace detail

// The top-level windows of process (only the visible ones when visibleOnly).
inline std::vector<HWND> WindowsOfProcess(DWORD process, bool visibleOnly = true)
{
    detail::ProcessWindowSearch search{process, visibleOnly, {}};
    EnumWindows(detail::NoteWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace test
