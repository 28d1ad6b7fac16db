/*
 * Registers or unregisters Plexwrap.dll by loading it and calling its DllRegisterServer or
 * DllUnregisterServer export, then judges the outcome only by reading which module each class's
 * registry entry names. MayRegister gates both RegisterAdapter and UnregisterEntry by trying to
 * open the classes' key under HKEY_LOCAL_MACHINE for writing. RegisterAdapter also reports the
 * entries in the adapter's registration record that the configuration no longer lists.
 * UnregisterEntry removes one entry's filter, page and DMO registrations directly, checking which
 * classes point at the adapter both before and after the removal.
 */
#include "adapter_registration.h"

#include <windows.h>

#include "com_apartment.h"
#include "entry_registration.h"
#include "registration_record.h"
#include "registry_key.h"
#include "scoped_handle.h"
#include "wrap_config.h"

namespace plex::manager {

const char* const kAdministratorText =
    "Registering Plexwrap.dll needs administrator rights: DirectX hosts find it through "
    "HKEY_LOCAL_MACHINE, which only an administrator may change. Start the manager again with "
    "\"Run as administrator\" (or from a command prompt opened that way). Nothing was changed.";

namespace {

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// True when the adapter's record of what it registered has a line with this filter class, even
// when the registry no longer points the class at the adapter.
bool Recorded(const std::string& adapterPath, const ClassId& filterClsid)
{
    for (const RecordedEntry& entry : ReadRegistrationRecord(adapterPath)) {
        if (entry.filterClsid == filterClsid) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Whether this process may create classes: the test regsvr32 would fail on silently.
bool MayRegister()
{
    RegistryKey key;
    // Only ERROR_ACCESS_DENIED counts as refusal; success and any other error both count as
    // permission.
    const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", 0, nullptr, 0,
                                        KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, key.Out(), nullptr);
    return result != ERROR_ACCESS_DENIED;
}

EntryUnregistration UnregisterEntry(const std::string& adapterPath, const ClassId& filterClsid,
                                    const ClassId& pageClsid, const ClassId& dmoClsid)
{
    EntryUnregistration result;
    // A class counts as the adapter's only when the registry names a server for it and that server
    // is the same module as adapterPath.
    const auto ours = [&](const ClassId& clsid) {
        const std::string server = RegisteredServer(clsid);
        return !server.empty() && SameModule(server, adapterPath);
    };
    // The record is consulted too, so an entry whose keys are already gone but whose record line
    // remains is still cleaned up and forgotten.
    result.registered =
        ours(filterClsid) || ours(pageClsid) || ours(dmoClsid) || Recorded(adapterPath, filterClsid);
    if (!result.registered) {
        return result;
    }
    // The media object class appears in the message only when the adapter serves it.
    const std::string classes = "filter " + ClassText(filterClsid) + ", page " + ClassText(pageClsid) +
                                (ours(dmoClsid) ? ", media object " + ClassText(dmoClsid) : "");
    // This is checked after the ownership test, so an entry that is not registered never asks for
    // administrator rights.
    if (!MayRegister()) {
        result.ok = false;
        result.needsAdministrator = true;
        result.message = "its classes (" + classes +
                         ") are registered, and removing them needs administrator rights. Start the manager "
                         "again with \"Run as administrator\" (or from a command prompt opened that way).";
        return result;
    }
    {
        // A single-threaded COM apartment is held only across the two removal calls, before the
        // registry is read again.
        dshow::ComApartment com(dshow::Apartment::SingleThreaded);
        RemoveEntryRegistration(adapterPath, filterClsid, pageClsid);
        RemoveDmoRegistration(adapterPath, dmoClsid);
    }
    // The registry is read again after the removal: if any of the three classes still points at
    // the adapter, the record line is kept so a later attempt still finds the entry.
    if (ours(filterClsid) || ours(pageClsid) || ours(dmoClsid)) {
        result.ok = false;
        result.message = "its classes (" + classes + ") could not be removed from the registry";
        return result;
    }
    // The record line is dropped only once none of the classes belongs to the adapter.
    ForgetRegistration(adapterPath, filterClsid);
    result.message = "unregistered its classes (" + classes + ")";
    return result;
}

RegistrationReport RegisterAdapter(const std::string& adapterPath, bool unregister)
{
    RegistrationReport report;
    // module is the adapter path as the configuration resolves it; it is used both for loading and
    // for every SameModule comparison.
    const WrapConfig config(adapterPath);
    const std::string& module = config.AdapterPath();
    if (!MayRegister()) {
        report.needsAdministrator = true;
        report.lines.push_back(kAdministratorText);
        return report;
    }
    // Entries registered earlier that the file no longer lists: the adapter removes them as well.
    const std::vector<PluginConfig> entries = config.Entries();
    // A recorded entry counts as listed when the configuration has its filter class and either
    // this is an unregistration or the entry is not marked Register=0; unlisted recorded entries
    // are collected here.
    std::vector<RecordedEntry> formerEntries;
    for (const RecordedEntry& recorded : ReadRegistrationRecord(module)) {
        bool listed = false;
        for (const PluginConfig& entry : entries) {
            listed = listed ||
                     (entry.filterClsid == recorded.filterClsid && (unregister || entry.registerEntry != 0));
        }
        if (!listed) {
            formerEntries.push_back(recorded);
        }
    }
    using Export = HRESULT(STDAPICALLTYPE*)();
    {
        // The library is loaded into this process only for this block, so its export can be
        // called.
        LibraryHandle library(LoadLibraryA(module.c_str()));
        if (!library.Valid()) {
            const DWORD error = GetLastError();
            // ERROR_BAD_EXE_FORMAT means the DLL has a different bitness from this process, which
            // the other manager build can load.
            report.lines.push_back("cannot load " + module +
                                   (error == ERROR_BAD_EXE_FORMAT
                                        ? std::string(": it is of the other width (use the other manager)")
                                        : ": system error " + std::to_string(error)));
            return report;
        }
        const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
        auto call = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(library.Get(), name)));
        if (call == nullptr) {
            report.lines.push_back(module + " has no " + name + ": it is not Plexwrap.dll");
            return report;
        }
        // The export's HRESULT is ignored; the registry checks below decide report.ok.
        // CoFreeUnusedLibraries lets COM unload libraries it no longer uses.
        call();
        CoFreeUnusedLibraries();
    }

    // ok starts true and is cleared by any entry whose classes are not in the expected state.
    report.ok = true;
    for (const RecordedEntry& former : formerEntries) {
        const std::string filterServer = RegisteredServer(former.filterClsid);
        // A former entry is gone when its filter class has no server, or a server other than this
        // module.
        const bool gone = filterServer.empty() || !SameModule(filterServer, module);
        report.lines.push_back((gone ? "removed:        " : "still there:    ") + former.name + " (filter " +
                               ClassText(former.filterClsid) + ", page " + ClassText(former.pageClsid) +
                               "), registered earlier, no longer " +
                               (unregister ? "in Plexwrap.ini" : "to be registered"));
        report.ok = report.ok && gone;
    }
    for (const PluginConfig& entry : entries) {
        const std::string filterServer = RegisteredServer(entry.filterClsid);
        const std::string pageServer = RegisteredServer(entry.pageClsid);
        const std::string classes = " (filter " + ClassText(entry.filterClsid) + ", page " +
                                    ClassText(entry.pageClsid) +
                                    (entry.dmo ? ", media object " + ClassText(entry.dmoClsid) : "") + ")";
        const bool filterOurs = !filterServer.empty() && SameModule(filterServer, module);
        const bool pageOurs = !pageServer.empty() && SameModule(pageServer, module);
        std::string line;
        if (unregister) {
            // After unregistering, an entry counts as removed only when none of its three classes
            // has any registered server, whichever module serves it.
            const bool gone =
                filterServer.empty() && pageServer.empty() && RegisteredServer(entry.dmoClsid).empty();
            line =
                (gone ? "removed:        " : "still there:    ") + std::string(entry.displayName) + classes;
            report.ok = report.ok && gone;
        } else if (entry.registerEntry == 0) {
            // Register=0 entries are reported without any registry check and leave ok unchanged.
            line = "not registered: " + std::string(entry.displayName) + " (Register=0)";
        } else {
            const std::string dmoServer = RegisteredServer(entry.dmoClsid);
            // An entry without a media object face needs no DMO class; with one, that class must
            // also point at this module.
            const bool dmoDone = !entry.dmo || (!dmoServer.empty() && SameModule(dmoServer, module));
            const bool done = filterOurs && pageOurs && dmoDone;
            line =
                (done ? "registered:     " : "NOT registered: ") + std::string(entry.displayName) + classes;
            // A registered entry whose effect DLL is missing still counts as registered; the line
            // only adds a warning.
            if (done && !FileExists(entry.dllPath)) {
                line += "; its effect " + std::string(entry.dllPath) + " is missing";
            }
            report.ok = report.ok && done;
        }
        report.lines.push_back(line);
    }
    return report;
}

}  // namespace plex::manager
