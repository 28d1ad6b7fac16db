// Resource identifiers of the manager's window (manager.rc).
#pragma once

namespace plex::manager::resources {

// The dialog template's identifier. The control identifiers below must match those in manager.rc,
// because the window finds its controls and their clicks by these numbers.
inline constexpr int kManagerDialog = 100;
inline constexpr int kFolder = 1001;
inline constexpr int kBrowse = 1002;
inline constexpr int kRecursive = 1003;
inline constexpr int kScan = 1004;
inline constexpr int kEffects = 1005;
inline constexpr int kWrap = 1006;
inline constexpr int kUnwrap = 1007;
inline constexpr int kRegister = 1008;
inline constexpr int kUnregister = 1009;
inline constexpr int kReport = 1010;
inline constexpr int kAdapter = 1011;
// A progress bar: the window drives it with PBM_SETRANGE32 and PBM_SETPOS.
inline constexpr int kScanProgress = 1012;
inline constexpr int kScanFile = 1013;

}  // namespace plex::manager::resources
