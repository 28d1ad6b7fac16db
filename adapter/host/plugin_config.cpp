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
    const std::size_t room = sizeof config.dllPath - std::strlen(kBuiltInLibrary) - 2;
    if (folder > room) {
        folder = 0;  // a folder too long for the path field leaves only the library name
    }
    std::memcpy(config.dllPath, path, folder);
    std::size_t length = folder;
    config.dllPath[length++] = '\\';
    std::strcpy(config.dllPath + length, kBuiltInLibrary);

    config.registerEntry = 1;
    config.editorWidth = 450;
    config.editorHeight = 175;
    config.stereoOnly = 0;
    config.vstPrefix = 0;
    config.fixedBlocks = 0;
    return config;
}

ConfigTable& ConfigTable::Instance()
{
    static ConfigTable table;
    return table;
}

void ConfigTable::Build(const char* modulePath)
{
    const PluginConfig builtIn = BuiltInConfig(modulePath);
    if (entries.size() == 1) {
        entries.front() = builtIn;
        return;
    }
    entries.clear();
    entries.push_back(builtIn);
}

void ConfigTable::Clear()
{
    entries.clear();
}

const PluginConfig* ConfigTable::FindByFilter(const ClassId& clsid) const
{
    for (const PluginConfig& entry : entries) {
        if (entry.filterClsid == clsid) {
            return &entry;
        }
    }
    return nullptr;
}

const PluginConfig* ConfigTable::FindByPage(const ClassId& clsid) const
{
    for (const PluginConfig& entry : entries) {
        if (entry.pageClsid == clsid) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace plex
