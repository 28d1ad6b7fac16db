// The texts and titles of the messages the host shows the user.
#pragma once

namespace plex::messages {

inline constexpr const char* kErrorTitle = "Dravlin Error";

inline constexpr const char* kBadEntryPoint = "Not a valid VST plug-in (bad entry point)";
inline constexpr const char* kInvalidEffect = "Not a valid VST plug-in (invalid effect)";
// The bad-magic message has its text and title the other way round.
inline constexpr const char* kBadMagicText = "Error";
inline constexpr const char* kBadMagicTitle = "Not a valid VST plug-in (bad magic)";

inline constexpr const char* kNotPreset1 =
    "The effect file you tried to load is not a valid VST Preset file (#1).";
inline constexpr const char* kNotPreset2 =
    "The effect file you tried to load is not a valid VST Preset file (#2).";
inline constexpr const char* kNotBank = "The effect file you tried to load is not a valid VST Bank file.";
inline constexpr const char* kWrongPlugin = "The effect file you tried to load is not for this plug-in.";
inline constexpr const char* kTooLargeToSave = "The effect's settings are too large to be saved.";

}  // namespace plex::messages
