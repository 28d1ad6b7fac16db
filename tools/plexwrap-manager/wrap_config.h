// WrapConfig: the Plexwrap.ini beside one Plexwrap.dll, seen as the effects the adapter wraps.
// Reading goes through the adapter's own reader, so the manager lists exactly what the adapter will
// offer; changes edit the file's text (IniDocument) and replace the file only when the new text is
// completely written. New entries carry the class identifiers the adapter would derive from their
// names, written out, so that renaming an entry later keeps its classes.
#pragma once

#include <string>
#include <vector>

#include "ini_document.h"
#include "plugin_config.h"

namespace plex::manager {

struct Outcome {
    bool ok = false;
    std::string message;              // what was done, or why nothing was
    bool needsAdministrator = false;  // refused: only an administrator may make the change
};

// The longest entry name: the adapter's friendly names hold "VST ", the name and "_P" in 63 characters.
inline constexpr std::size_t kMaxEntryName = 57;

class WrapConfig {
public:
    explicit WrapConfig(std::string adapterPath);

    const std::string& AdapterPath() const { return adapterPath; }
    std::string Folder() const;
    std::string IniPath() const;

    // The built-in entry and then the file's entries, as the adapter builds its table.
    std::vector<PluginConfig> Entries() const;
    // The name of the file's entry that wraps the library at dllPath (compared as full paths,
    // without regard to case); empty when none does.
    std::string EntryFor(const std::string& dllPath) const;

    // Wraps the library at dllPath as a new entry called name. A library wrapped already under that
    // name is left as it is (and that is success). With insteadOf (a library's path), the entry that
    // wraps insteadOf is moved to dllPath instead, keeping its name, classes and settings (the same
    // effect installed somewhere else), and a library wrapped already under any name is left as it is.
    // isolate: the new entry's effect runs in a process of its own (Isolate=1; written only then).
    Outcome Add(const std::string& dllPath, const std::string& name, const std::string& insteadOf = {},
                bool isolate = false) const;
    // Unregisters the entry's classes when the adapter has registered them, then removes the entry.
    Outcome Remove(const std::string& name) const;
    // key: Name, Dll, EditorWidth, EditorHeight, FixedBlocks, StereoOnly, VstPrefix, Register or Isolate.
    Outcome Set(const std::string& name, const std::string& key, const std::string& value) const;

private:
    bool Load(IniDocument& document, Outcome& failure) const;
    // Loads the file and finds the entry named name (its number in entry).
    bool LoadEntry(const std::string& name, IniDocument& document, int& entry, Outcome& failure) const;
    Outcome Save(const IniDocument& document, const std::string& done) const;
    std::string NameProblem(const std::string& name, const IniDocument& document, int except) const;
    // The Dll value for the library at the full path: relative when it lies below the adapter's folder.
    std::string DllValue(const std::string& full) const;

    std::string adapterPath;
};

// "{...}" in upper case, as the registry names classes.
std::string ClassText(const ClassId& id);

}  // namespace plex::manager
