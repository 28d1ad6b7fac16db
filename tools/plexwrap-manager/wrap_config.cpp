/*
 * Edits the Plexwrap.ini that sits beside one adapter library and reports each change as an
 * Outcome. Reads for checking go through Entries(), the adapter's own table with the built-in
 * entry first; edits load the file's text into an IniDocument, change it in memory and hand it to
 * Save, which replaces the file in one step. Add, Remove and Set each load afresh, validate, and
 * write nothing when a check fails. Class identifiers are derived from names with DeriveClassId
 * and written out as ClassText.
 */
#include "wrap_config.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "adapter_registration.h"
#include "class_id.h"
#include "derived_class_id.h"
#include "ini_config.h"
#include "text_file.h"

namespace plex::manager {

namespace {

// Falls back to the path as given when GetFullPathNameA fails (0) or needs more than MAX_PATH, in
// which case it returns the size it would need rather than the path.
std::string FullPath(const std::string& path)
{
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full) : path;
}

// Only checks that strtol consumed every character, not the range: "640" passes, "12px" and ""
// fail, and leading blanks are skipped by strtol.
bool IsInteger(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

}  // namespace

// StringFromGUID2 writes the 38-character braced form plus its terminator, so 40 wide characters
// suffice; it is then converted to the ANSI code page.
std::string ClassText(const ClassId& id)
{
    wchar_t wide[40] = {};
    StringFromGUID2(AsClsid(id), wide, 40);
    char text[40] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

// The path is made absolute once, here, so a later change of the current directory does not move
// Folder() or IniPath().
WrapConfig::WrapConfig(std::string adapterPath) : adapterPath(FullPath(adapterPath)) {}

std::string WrapConfig::Folder() const
{
    // Without any backslash, which only happens when FullPath fell back to a bare file name, the
    // folder is the current one.
    const std::size_t slash = adapterPath.find_last_of('\\');
    return slash == std::string::npos ? std::string(".") : adapterPath.substr(0, slash);
}

std::string WrapConfig::IniPath() const
{
    return Folder() + "\\Plexwrap.ini";
}

std::vector<PluginConfig> WrapConfig::Entries() const
{
    std::vector<PluginConfig> entries{BuiltInConfig(adapterPath.c_str())};
    for (const PluginConfig& entry : ReadIniEntries(adapterPath.c_str())) {
        entries.push_back(entry);
    }
    return entries;
}

std::string WrapConfig::EntryFor(const std::string& dllPath) const
{
    const std::string wanted = FullPath(dllPath);
    const std::vector<PluginConfig> entries = Entries();
    // Starts at 1 to skip the built-in entry at position 0, which wraps no file of its own.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (_stricmp(FullPath(entries[i].dllPath).c_str(), wanted.c_str()) == 0) {
            return entries[i].displayName;
        }
    }
    return {};
}

bool WrapConfig::Load(IniDocument& document, Outcome& failure) const
{
    std::string text;
    if (!ReadTextFile(IniPath(), text)) {
        failure = {false, "cannot read " + IniPath()};
        return false;
    }
    document = IniDocument(text);
    return true;
}

bool WrapConfig::LoadEntry(const std::string& name, IniDocument& document, int& entry, Outcome& failure) const
{
    if (!Load(document, failure)) {
        return false;
    }
    // FindEntry yields 0 when no entry has the name; real entries are numbered from 1.
    entry = document.FindEntry(name);
    if (entry == 0) {
        failure = {false, "Plexwrap.ini has no entry named \"" + name + "\""};
        return false;
    }
    return true;
}

Outcome WrapConfig::Save(const IniDocument& document, const std::string& done) const
{
    std::string error;
    bool denied = false;
    if (!ReplaceTextFile(IniPath(), document.Text(), error, denied)) {
        // Only a refused write sets needsAdministrator, so callers can offer to run elevated.
        if (denied) {
            return {false,
                    "Plexwrap.ini was not changed: Windows refused to write " + IniPath() +
                        ". The adapter's folder can only be changed by an administrator (and the file must "
                        "not be read-only): start the manager again with \"Run as administrator\" (or from a "
                        "command prompt opened that way).",
                    true};
        }
        return {false, "Plexwrap.ini was not changed: " + error};
    }
    return {true, done};
}

std::string WrapConfig::NameProblem(const std::string& name, const IniDocument& document, int except) const
{
    if (name.empty()) {
        return "an entry needs a name";
    }
    if (name.size() > kMaxEntryName) {
        return "the name \"" + name + "\" is longer than " + std::to_string(kMaxEntryName) + " characters";
    }
    const int existing = document.FindEntry(name);
    // except lets Set keep or re-case an entry's own name without it counting as a duplicate; Add
    // passes -1 so every entry counts.
    if (existing != 0 && existing != except) {
        return "Plexwrap.ini already has an entry named \"" + name + "\"";
    }
    // Classes derived from the new name must not be those of an entry already there.
    const ClassId filter = DeriveClassId(ClassKind::Filter, name.c_str());
    const ClassId page = DeriveClassId(ClassKind::Page, name.c_str());
    const std::vector<PluginConfig> entries = Entries();
    // Starts at 0 so the built-in entry's classes are checked too. The skip compares except with
    // the position in Entries(), and Set passes the number FindEntry gave.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<int>(i) == except) {
            continue;
        }
        const PluginConfig& entry = entries[i];
        // Cross-checks filter against page as well, since a new name's filter class may equal
        // another entry's page class.
        if (entry.filterClsid == filter || entry.pageClsid == page || entry.filterClsid == page ||
            entry.pageClsid == filter) {
            return "the entry \"" + std::string(entry.displayName) +
                   "\" already uses the classes of the name \"" + name + "\"";
        }
    }
    return {};
}

std::string WrapConfig::DllValue(const std::string& full) const
{
    // A library in the adapter's folder or below is named relative to it, so the folder can move.
    const std::string folder = Folder() + "\\";
    // The folder carries its trailing backslash so "C:\Audio2\a.dll" is not taken as lying under
    // "C:\Audio"; "C:\Audio\fx\a.dll" becomes "fx\a.dll".
    return _strnicmp(full.c_str(), folder.c_str(), folder.size()) == 0 ? full.substr(folder.size()) : full;
}

Outcome WrapConfig::Add(const std::string& dllPath, const std::string& name, const std::string& insteadOf,
                        bool isolate) const
{
    IniDocument document;
    Outcome result;
    if (!Load(document, result)) {
        return result;
    }
    const std::string full = FullPath(dllPath);
    // Found through the adapter's reader, so a library counts as wrapped exactly when the adapter
    // would wrap it.
    const std::string wrapping = EntryFor(full);
    if (!insteadOf.empty()) {
        const std::string old = FullPath(insteadOf);
        const std::string moving = EntryFor(old);
        // A move needs insteadOf to be wrapped and to differ from dllPath; when they are the same
        // path, the checks below treat it as already wrapped.
        if (!moving.empty() && _stricmp(old.c_str(), full.c_str()) != 0) {
            if (!wrapping.empty()) {
                return {false, full + " is already wrapped as \"" + wrapping + "\" and " + old + " as \"" +
                                   moving + "\": remove one of them first"};
            }
            const int entry = document.FindEntry(moving);
            // Only Dll changes: name, class keys and settings stay, so hosts keep the same classes
            // for the relocated library.
            document.SetValue(entry, "Dll", DllValue(full));
            return Save(document, "moved [Effect" + std::to_string(entry) + "] \"" +
                                      document.Value(entry, "Name") + "\" from " + old + " to " +
                                      DllValue(full) + "; its name, classes and settings stay");
        }
    }
    // With insteadOf, any existing wrap of dllPath counts as success; otherwise only a wrap under
    // the same name (any case) does.
    if (!wrapping.empty() && (_stricmp(wrapping.c_str(), name.c_str()) == 0 || !insteadOf.empty())) {
        return {true, full + " is already wrapped as \"" + wrapping + "\"; nothing changed"};
    }
    if (const std::string problem = NameProblem(name, document, -1); !problem.empty()) {
        return {false, problem};
    }
    if (!wrapping.empty()) {
        // Reached only when the library is wrapped under a different name and that name passed its
        // checks.
        return {false, full + " is already wrapped as \"" + wrapping + "\""};
    }
    const std::string dll = DllValue(full);
    const std::string filter = ClassText(DeriveClassId(ClassKind::Filter, name.c_str()));
    const std::string page = ClassText(DeriveClassId(ClassKind::Page, name.c_str()));
    const std::string dmo = ClassText(DeriveClassId(ClassKind::Dmo, name.c_str()));
    // All three classes are written out so a later rename cannot change them.
    IniDocument::KeyValues values = {
        {"Name", name}, {"Dll", dll}, {"FilterClsid", filter}, {"PageClsid", page}, {"DmoClsid", dmo}};
    if (isolate) {
        values.emplace_back("Isolate", "1");
    }
    const int entry = document.AddEntry(values);
    return Save(document, "added [Effect" + std::to_string(entry) + "] \"" + name + "\": " + dll +
                              ", filter " + filter + ", page " + page + (isolate ? ", Isolate=1" : ""));
}

Outcome WrapConfig::Remove(const std::string& name) const
{
    IniDocument document;
    int entry = 0;
    Outcome result;
    if (!LoadEntry(name, document, entry, result)) {
        return result;
    }
    // The stored spelling is used for the classes and messages, not the name as typed.
    const std::string exact = document.Value(entry, "Name");
    const ClassId filter =
        EntryClassId(document.Value(entry, "FilterClsid").c_str(), ClassKind::Filter, exact.c_str());
    const ClassId page =
        EntryClassId(document.Value(entry, "PageClsid").c_str(), ClassKind::Page, exact.c_str());
    const ClassId dmo =
        EntryClassId(document.Value(entry, "DmoClsid").c_str(), ClassKind::Dmo, exact.c_str());
    // DirectX hosts must not find a filter whose entry is gone: its classes go first.
    const EntryUnregistration unregistration = UnregisterEntry(adapterPath, filter, page, dmo);
    if (!unregistration.ok) {
        return {false, "\"" + exact + "\" was not removed: " + unregistration.message,
                unregistration.needsAdministrator};
    }
    document.RemoveEntry(entry);
    Outcome saved = Save(document, "removed \"" + exact + "\" from Plexwrap.ini");
    // When the save fails after a successful unregistration, the message explains that the classes
    // are gone while the entry remains.
    if (unregistration.registered) {
        saved.message += saved.ok ? " and " + unregistration.message
                                  : " (its classes are unregistered already: register the adapter again to "
                                    "offer it once more)";
    }
    return saved;
}

Outcome WrapConfig::Set(const std::string& name, const std::string& key, const std::string& value) const
{
    static const char* const kNumbers[] = {"EditorWidth", "EditorHeight"};
    static const char* const kFlags[] = {"FixedBlocks", "StereoOnly", "VstPrefix",
                                         "Register",    "Isolate",    "Dmo"};
    IniDocument document;
    int entry = 0;
    Outcome result;
    if (!LoadEntry(name, document, entry, result)) {
        return result;
    }
    std::string canonical;
    // The loops do not stop at a match; canonical takes the list's spelling so the key is stored
    // in that case whatever case was typed.
    for (const char* known : kNumbers) {
        if (_stricmp(key.c_str(), known) == 0) {
            // Values such as "0", "-5" or "abc" are refused; "640" is accepted.
            if (!IsInteger(value) || std::atoi(value.c_str()) <= 0) {
                return {false, std::string(known) + " takes a number of pixels, not \"" + value + "\""};
            }
            canonical = known;
        }
    }
    for (const char* known : kFlags) {
        if (_stricmp(key.c_str(), known) == 0) {
            if (value != "0" && value != "1") {
                return {false, std::string(known) + " takes 0 or 1, not \"" + value + "\""};
            }
            canonical = known;
        }
    }
    if (_stricmp(key.c_str(), "Dll") == 0) {
        // Only emptiness is checked; the value is stored as given, not passed through DllValue.
        if (value.empty()) {
            return {false, "Dll needs a file"};
        }
        canonical = "Dll";
    }
    if (_stricmp(key.c_str(), "Name") == 0) {
        if (const std::string problem = NameProblem(value, document, entry); !problem.empty()) {
            return {false, problem};
        }
        // The entry keeps the classes it has now, also when they were derived from the old name.
        const std::string old = document.Value(entry, "Name");
        // Missing class keys are filled from the old name before the rename, in memory only, and
        // reach the file only with the new name in the same Save.
        if (!document.HasKey(entry, "FilterClsid")) {
            document.SetValue(entry, "FilterClsid", ClassText(DeriveClassId(ClassKind::Filter, old.c_str())));
        }
        if (!document.HasKey(entry, "PageClsid")) {
            document.SetValue(entry, "PageClsid", ClassText(DeriveClassId(ClassKind::Page, old.c_str())));
        }
        if (!document.HasKey(entry, "DmoClsid")) {
            document.SetValue(entry, "DmoClsid", ClassText(DeriveClassId(ClassKind::Dmo, old.c_str())));
        }
        canonical = "Name";
    }
    // Nothing matched any known key, so nothing was set.
    if (canonical.empty()) {
        return {false, "unknown key \"" + key +
                           "\" (Name, Dll, EditorWidth, EditorHeight, FixedBlocks, StereoOnly, VstPrefix, "
                           "Register, Isolate, Dmo)"};
    }
    document.SetValue(entry, canonical, value);
    return Save(document,
                "set " + canonical + "=" + value + " for \"" + document.Value(entry, "Name") + "\"");
}

}  // namespace plex::manager
