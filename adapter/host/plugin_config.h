// What the adapter wraps: one PluginConfig entry per VST effect, kept in the process-wide
// ConfigTable. This deliverable carries one built-in entry, for an outside party's effect library
// placed beside the adapter.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace plex {

// A class identifier, laid out as the platform's CLSID.
struct ClassId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend bool operator==(const ClassId&, const ClassId&) = default;
};

struct PluginConfig {
    ClassId filterClsid;
    ClassId pageClsid;
    char displayName[260];
    char dllPath[260];
    std::int32_t registerEntry;
    std::int32_t editorWidth;
    std::int32_t editorHeight;
    std::int32_t stereoOnly;
    std::int32_t vstPrefix;
    std::int32_t fixedBlocks;
    // Run the effect in a helper process of its own even when it is of the adapter's width.
    std::int32_t isolate;
    // Milliseconds a helper process may take to answer; 0 for the default.
    std::int32_t replyTimeout;
    // The class of the entry's DirectX Media Object face, beside the filter; served and registered
    // only when dmo is non-zero.
    ClassId dmoClsid;
    std::int32_t dmo;
};

inline constexpr std::int32_t kDefaultReplyTimeout = 2000;

// {A8CBF63B-159B-415E-8E4B-3C2805AB25E5}
inline constexpr ClassId kBuiltInFilterClsid = {
    0xA8CBF63B, 0x159B, 0x415E, {0x8E, 0x4B, 0x3C, 0x28, 0x05, 0xAB, 0x25, 0xE5}};
// {098E5A67-EB48-46F8-B9C4-7CA4AE67CEC3}
inline constexpr ClassId kBuiltInPageClsid = {
    0x098E5A67, 0xEB48, 0x46F8, {0xB9, 0xC4, 0x7C, 0xA4, 0xAE, 0x67, 0xCE, 0xC3}};
// {65820518-E9F7-8CE3-8DEC-19F3C4BADEA9}: the media object class derived from the built-in entry's
// name, as an ini entry's would be.
inline constexpr ClassId kBuiltInDmoClsid = {
    0x65820518, 0xE9F7, 0x8CE3, {0x8D, 0xEC, 0x19, 0xF3, 0xC4, 0xBA, 0xDE, 0xA9}};
inline constexpr const char* kBuiltInDisplayName = "Halvard Meter";
inline constexpr const char* kBuiltInLibrary = "Halvard_Meter.dll";

// The built-in entry for an adapter module whose own file is modulePath: the effect library is
// looked for in the module's folder.
PluginConfig BuiltInConfig(const char* modulePath);

class ConfigTable {
public:
    static ConfigTable& Instance();

    // Fills the table with the built-in entry followed by extra. Filters and factories keep
    // pointers into the table, so building it again overwrites the entries in place and appends
    // the rest; an entry dropped by a shorter build stays where it is, unlisted, until Clear.
    void Build(const char* modulePath, const std::vector<PluginConfig>& extra = {});
    // Empties the table and frees its entries: only when no object points into it (module detach).
    void Clear();

    std::size_t Size() const { return count; }
    const PluginConfig& At(std::size_t index) const { return entries[index]; }
    // The entry whose filter or page class is clsid, searched in insertion order; null for none.
    const PluginConfig* FindByFilter(const ClassId& clsid) const;
    const PluginConfig* FindByPage(const ClassId& clsid) const;
    // The entry whose media object class is clsid and whose media object face is on; null for none.
    const PluginConfig* FindByDmo(const ClassId& clsid) const;

private:
    std::deque<PluginConfig> entries;  // a deque never moves its elements when it grows
    std::size_t count = 0;             // the listed entries: the first count of entries
};

}  // namespace plex
