/*
 * Builds the built-in plug-in entry from the adapter module's path and keeps the process-wide
 * table of entries, looked up by filter, page or media-object class. Build overwrites slots in
 * place, so pointers handed out earlier stay valid. Lookups scan only the first count slots in
 * order, so the earliest match wins.
 */
#include "plugin_config.h"

#include <cstring>

namespace plex {

PluginConfig BuiltInConfig(const char* modulePath)
{
    PluginConfig config = {};
    config.filterClsid = kBuiltInFilterClsid;
    config.pageClsid = kBuiltInPageClsid;
    std::strcpy(config.displayName, kBuiltInDisplayName);

    // The module's folder: its path cut at the last backslash.
    const char* path = modulePath != nullptr ? modulePath : "";
    const char* slash = std::strrchr(path, '\\');
    std::size_t folder = slash != nullptr ? static_cast<std::size_t>(slash - path) : 0;
    // The 260-byte field minus the library name, the backslash and the terminator; with the
    // 17-character library name, a folder of up to 241 characters fits.
    const std::size_t room = sizeof config.dllPath - std::strlen(kBuiltInLibrary) - 2;
    if (folder > room) {
        folder = 0;  // a folder too long for the path field leaves only the library name
    }
    std::memcpy(config.dllPath, path, folder);
    std::size_t length = folder;
    // A path with no backslash gives folder 0, so the result is a lone backslash followed by the
    // library name.
    config.dllPath[length++] = '\\';
    std::strcpy(config.dllPath + length, kBuiltInLibrary);

    config.registerEntry = 1;
    config.editorWidth = 450;
    config.editorHeight = 175;
    config.stereoOnly = 0;
    config.vstPrefix = 0;
    config.fixedBlocks = 0;
    config.isolate = 0;
    config.replyTimeout = kDefaultReplyTimeout;
    config.dmoClsid = kBuiltInDmoClsid;
    config.dmo = 1;
    return config;
}

ConfigTable& ConfigTable::Instance()
{
    static ConfigTable table;
    return table;
}

void ConfigTable::Build(const char* modulePath, const std::vector<PluginConfig>& extra)
{
    std::vector<PluginConfig> wanted;
    wanted.reserve(extra.size() + 1);
    wanted.push_back(BuiltInConfig(modulePath));
    wanted.insert(wanted.end(), extra.begin(), extra.end());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (i < entries.size()) {
            entries[i] = wanted[i];
        } else {
            entries.push_back(wanted[i]);
        }
    }
    // Slots past count from an earlier, longer build keep their old contents but are no longer
    // searched.
    count = wanted.size();
}

void ConfigTable::Clear()
{
    entries.clear();
    count = 0;
}

const PluginConfig* ConfigTable::FindByFilter(const ClassId& clsid) const
{
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].filterClsid == clsid) {
            return &entries[i];
        }
    }
    return nullptr;
}

const PluginConfig* ConfigTable::FindByPage(const ClassId& clsid) const
{
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].pageClsid == clsid) {
            return &entries[i];
        }
    }
    return nullptr;
}

const PluginConfig* ConfigTable::FindByDmo(const ClassId& clsid) const
{
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].dmo != 0 && entries[i].dmoClsid == clsid) {
            return &entries[i];
        }
    }
    return nullptr;
}

}  // namespace plex
