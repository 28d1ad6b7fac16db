// IniDocument: the text of a Plexwrap.ini as lines, changed the way a person edits it, so that
// everything the manager does not touch (comments, blank lines, unknown keys and sections, the
// line endings) stays as it was. Section and key names match without regard to case and values are
// trimmed, as the system's profile functions read them, which is how the adapter reads the file.
//
// Entries are the sections [Effect1], [Effect2], ... that the adapter reads in turn until one lacks
// Name or Dll; an entry is addressed by that number.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plex::manager {

class IniDocument {
public:
    using KeyValues = std::vector<std::pair<std::string, std::string>>;

    IniDocument() = default;
    explicit IniDocument(const std::string& text);

    std::string Text() const;

    // The number of entries the adapter reads.
    int EntryCount() const;
    // The entry whose Name is name (without regard to case), or 0.
    int FindEntry(const std::string& name) const;
    // The value of key in entry's section; empty when absent.
    std::string Value(int entry, const std::string& key) const;
    bool HasKey(int entry, const std::string& key) const;

    // Changes key's line in entry's section, or adds the line after the section's last key.
    void SetValue(int entry, const std::string& key, const std::string& value);
    // Adds an entry after the last one the adapter reads and returns its number. A section of that
    // name already in the file (one the adapter stopped at) is replaced.
    int AddEntry(const KeyValues& values);
    // Removes the entry's section (its header, keys and the comments between them) and renumbers
    // the entries after it, so that the adapter still reads all of them.
    void RemoveEntry(int entry);

private:
    struct Section {
        std::size_t header;  // index of the header line
        std::size_t end;     // one past the section's last line (the next header or the end)
    };

    Section FindSection(const std::string& name) const;
    static std::string EntrySection(int entry);
    std::size_t LastKeyLine(const Section& section) const;

    std::vector<std::string> lines;
    std::string newline = "\r\n";
    bool finalNewline = true;
};

}  // namespace plex::manager
