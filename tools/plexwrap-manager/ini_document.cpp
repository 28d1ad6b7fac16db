/*
 * Keeps an INI file as a list of lines without their line ends, so edits keep comments, order and
 * spacing when Text rebuilds the file in its original newline style. Sections are found by a
 * case-insensitive scan of the headers. Entries are sections named Effect1, Effect2 and so on, and
 * an entry counts only while it and every lower-numbered entry have both Name and Dll. Values are
 * read from and written to the first matching key of a section, and adding or removing an entry
 * reuses or renumbers sections so the numbering stays unbroken.
 */
#include "ini_document.h"

#include <cctype>

namespace plex::manager {

namespace {

// Marks a section or line that was not found.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsComment(const std::string& trimmed)
{
    return trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#';
}

// The section name of a header line ("[name]"), or false for any other line.
bool HeaderName(const std::string& line, std::string& name)
{
    const std::string trimmed = Trim(line);
    // A header needs "[" plus at least one more character; text after the first "]" is ignored, so
    // "[Effect2] ; note" names Effect2.
    if (trimmed.size() < 2 || trimmed.front() != '[') {
        return false;
    }
    const std::size_t close = trimmed.find(']');
    if (close == std::string::npos) {
        return false;
    }
    name = Trim(trimmed.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line, or false for a comment or a line without "=".
bool KeyLine(const std::string& line, std::string& key, std::string& value)
{
    const std::string trimmed = Trim(line);
    if (IsComment(trimmed)) {
        return false;
    }
    // Only the first "=" splits the line, so "Path=a=b" gives the key Path and the value a=b.
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    key = Trim(trimmed.substr(0, equals));
    value = Trim(trimmed.substr(equals + 1));
    return true;
}

}  // namespace

IniDocument::IniDocument(const std::string& text)
{
    if (text.empty()) {
        return;
    }
    // CRLF is chosen when any CRLF appears or when the text has no line break at all; only text
    // with bare LFs and no CRLF keeps LF.
    newline = text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos ? "\r\n" : "\n";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        // A text ending in a newline stops here without an empty last line; finalNewline puts that
        // newline back in Text.
        start = end + 1;
    }
    finalNewline = text.back() == '\n';
}

std::string IniDocument::Text() const
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalNewline) {
            text += newline;
        }
    }
    return text;
}

std::string IniDocument::EntrySection(int entry)
{
    return "Effect" + std::to_string(entry);
}

IniDocument::Section IniDocument::FindSection(const std::string& name) const
{
    // The first header with the name wins, and the section runs until the next header of any name
    // or to the end of the file; when there is no such header, both fields stay kNone.
    Section section = {kNone, kNone};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string found;
        if (!HeaderName(lines[i], found)) {
            continue;
        }
        if (section.header != kNone) {
            section.end = i;
            return section;
        }
        if (SameName(found, name)) {
            section.header = i;
        }
    }
    if (section.header != kNone) {
        section.end = lines.size();
    }
    return section;
}

std::size_t IniDocument::LastKeyLine(const Section& section) const
{
    // This falls back to the header itself when the section has no key lines, so inserts land
    // right after the header, while blanks and comments after the last key stay below.
    std::size_t last = section.header;
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        std::string key;
        std::string value;
        if (KeyLine(lines[i], key, value)) {
            last = i;
        }
    }
    return last;
}

bool IniDocument::HasKey(int entry, const std::string& key) const
{
    const Section section = FindSection(EntrySection(entry));
    if (section.header == kNone) {
        return false;
    }
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        std::string found;
        std::string value;
        if (KeyLine(lines[i], found, value) && SameName(found, key)) {
            return true;
        }
    }
    return false;
}

std::string IniDocument::Value(int entry, const std::string& key) const
{
    const Section section = FindSection(EntrySection(entry));
    if (section.header == kNone) {
        return {};
    }
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        std::string found;
        std::string value;
        if (KeyLine(lines[i], found, value) && SameName(found, key)) {
            return value;
        }
    }
    return {};
}

int IniDocument::EntryCount() const
{
    int count = 0;
    // Counting stops at the first gap: with Effect1 and Effect3 complete but Effect2 lacking Dll,
    // the count is 1.
    while (!Value(count + 1, "Name").empty() && !Value(count + 1, "Dll").empty()) {
        ++count;
    }
    return count;
}

int IniDocument::FindEntry(const std::string& name) const
{
    const int count = EntryCount();
    for (int entry = 1; entry <= count; ++entry) {
        // The first entry with that name wins; 0 means none, since entries start at 1.
        if (SameName(Value(entry, "Name"), name)) {
            return entry;
        }
    }
    return 0;
}

void IniDocument::SetValue(int entry, const std::string& key, const std::string& value)
{
    const Section section = FindSection(EntrySection(entry));
    // A missing section leaves the document unchanged; a missing key is added after the section's
    // last key line.
    if (section.header == kNone) {
        return;
    }
    for (std::size_t i = section.header + 1; i < section.end; ++i) {
        std::string found;
        std::string old;
        if (KeyLine(lines[i], found, old) && SameName(found, key)) {
            // The key keeps the spelling it has in the file, but the line's indentation and the
            // spaces around "=" are not kept.
            lines[i] = found + "=" + value;
            return;
        }
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(LastKeyLine(section) + 1), key + "=" + value);
}

int IniDocument::AddEntry(const KeyValues& values)
{
    // The new entry takes the number where the count stops, so it is readable right after the
    // existing entries.
    const int entry = EntryCount() + 1;
    const std::string name = EntrySection(entry);
    Section section = FindSection(name);
    if (section.header != kNone) {
        // A section the adapter stops at (no Name or Dll): its lines go, the new entry takes its place.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(section.header + 1),
                    lines.begin() + static_cast<std::ptrdiff_t>(LastKeyLine(section) + 1));
    } else {
        // A blank line separates a new section from a non-blank last line, and finalNewline is set
        // so the file ends with a line break.
        if (!lines.empty() && !Trim(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + name + "]");
        section.header = lines.size() - 1;
        finalNewline = true;
    }
    std::size_t at = section.header + 1;
    // Keys go in the order given, straight after the header.
    for (const auto& [key, value] : values) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at++), key + "=" + value);
    }
    return entry;
}

void IniDocument::RemoveEntry(int entry)
{
    const int count = EntryCount();
    const Section section = FindSection(EntrySection(entry));
    // Only entries within the count are removed, since only those take part in the renumbering
    // below.
    if (entry < 1 || entry > count || section.header == kNone) {
        return;
    }
    std::size_t last = LastKeyLine(section) + 1;
    // A blank line that separated the section from the next one goes with it.
    if (last < section.end && Trim(lines[last]).empty()) {
        ++last;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(section.header),
                lines.begin() + static_cast<std::ptrdiff_t>(last));
    // Each later section is renamed one number down, so Effect3 becomes Effect2; each is found by
    // its old name, which is still unique when it is reached.
    for (int later = entry + 1; later <= count; ++later) {
        const Section moved = FindSection(EntrySection(later));
        std::string header = "[";
        header += EntrySection(later - 1);
        header += "]";
        lines[moved.header] = header;
    }
}

}  // namespace plex::manager
