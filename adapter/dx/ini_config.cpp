/*
 * Reads the optional entries of Plexwrap.ini from the module's folder into PluginConfig values.
 * ReadIniEntries walks the sections from Effect1 upward and stops at the first whose Name or Dll
 * is empty. A relative Dll is joined to the module folder, and a path too long for the entry skips
 * that section without ending the walk. Class identifiers come through EntryClassId, which parses
 * the key's text and otherwise derives one from the entry's kind and display name.
 */
#include "ini_config.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "class_id.h"
#include "derived_class_id.h"

namespace plex {

namespace {

std::string FolderOf(const char* modulePath)
{
    // A path without a backslash gives an empty folder, so the file is then looked for as
    // \Plexwrap.ini.
    const char* slash = std::strrchr(modulePath, '\\');
    return slash ? std::string(modulePath, slash) : std::string();
}

bool IsAbsolute(const std::string& path)
{
    // A drive letter or a leading slash or backslash, which covers UNC paths. Example:
    // "effects\x.dll" is joined to the folder, while "D:\x.dll" is kept as is.
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

// The class in key, or the one derived from name when the key is absent or not a class identifier.
ClassId ReadClassId(const char* section, const char* key, const std::string& file, ClassKind kind,
                    const char* name)
{
    char text[64] = {};
    // A missing key leaves the text empty, which EntryClassId treats as absent.
    GetPrivateProfileStringA(section, key, "", text, sizeof text, file.c_str());
    return EntryClassId(text, kind, name);
}

std::int32_t ReadInt(const char* section, const char* key, int fallback, const std::string& file)
{
    return static_cast<std::int32_t>(GetPrivateProfileIntA(section, key, fallback, file.c_str()));
}

}  // namespace

ClassId EntryClassId(const char* text, ClassKind kind, const char* name)
{
    WCHAR wide[64] = {};
    CLSID parsed = {};
    // The text must be non-empty, convert to wide characters and parse as a class identifier; any
    // failure falls back to the derived class.
    if (text[0] && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64) > 0 &&
        SUCCEEDED(CLSIDFromString(wide, &parsed))) {
        return AsClassId(parsed);
    }
    return DeriveClassId(kind, name);
}

std::vector<PluginConfig> ReadIniEntries(const char* modulePath)
{
    std::vector<PluginConfig> result;
    const std::string folder = FolderOf(modulePath);
    const std::string file = folder + "\\Plexwrap.ini";
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return result;
    }
    for (int index = 1; index <= kMaxIniEffects; ++index) {
        char section[32];
        std::snprintf(section, sizeof section, "Effect%d", index);
        // Starts zeroed, so any field not read below stays zero.
        PluginConfig entry = {};
        char dll[260] = {};
        GetPrivateProfileStringA(section, "Name", "", entry.displayName, sizeof entry.displayName,
                                 file.c_str());
        GetPrivateProfileStringA(section, "Dll", "", dll, sizeof dll, file.c_str());
        // The walk ends here, so an entry after a gap in the numbering is never read.
        if (!entry.displayName[0] || !dll[0]) {
            break;
        }
        const std::string path = IsAbsolute(dll) ? std::string(dll) : folder + "\\" + dll;
        // The path's length must be below dllPath's size so that strcpy has room for the zero.
        if (path.size() >= sizeof entry.dllPath) {
            continue;  // a path the entry cannot hold is skipped
        }
        std::strcpy(entry.dllPath, path.c_str());
        entry.filterClsid = ReadClassId(section, "FilterClsid", file, ClassKind::Filter, entry.displayName);
        entry.pageClsid = ReadClassId(section, "PageClsid", file, ClassKind::Page, entry.displayName);
        entry.registerEntry = ReadInt(section, "Register", 1, file);
        entry.editorWidth = ReadInt(section, "EditorWidth", 450, file);
        entry.editorHeight = ReadInt(section, "EditorHeight", 175, file);
        entry.stereoOnly = ReadInt(section, "StereoOnly", 0, file);
        entry.vstPrefix = ReadInt(section, "VstPrefix", 0, file);
        entry.fixedBlocks = ReadInt(section, "FixedBlocks", 0, file);
        entry.isolate = ReadInt(section, "Isolate", 0, file);
        entry.replyTimeout = ReadInt(section, "ReplyTimeout", kDefaultReplyTimeout, file);
        entry.dmoClsid = ReadClassId(section, "DmoClsid", file, ClassKind::Dmo, entry.displayName);
        // Any nonzero Dmo value is stored as 1.
        entry.dmo = ReadInt(section, "Dmo", 1, file) != 0 ? 1 : 0;
        result.push_back(entry);
    }
    return result;
}

}  // namespace plex
