#include "registration.h"

#include <windows.h>

#include <strmif.h>

#include <cstring>

#include "class_id.h"
#include "com_apartment.h"
#include "com_ptr.h"
#include "entry_registration.h"
#include "module_attach.h"
#include "module_state.h"
#include "platform.h"
#include "plugin_config.h"
#include "registration_record.h"
#include "server_registry.h"
#include "setup_record.h"

namespace plex {

namespace {

constexpr DWORD kModulePathChars = 256;
constexpr std::size_t kNameRoom = 64 - 3;  // room for "_P" and the terminator

struct CreateCall {
    const CLSID* clsid;
    IAMovieSetup* setup;
    HRESULT result;
};

void CreateSetup(void* context)
{
    auto* call = static_cast<CreateCall*>(context);
    call->result = CoCreateInstance(*call->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                                    reinterpret_cast<void**>(&call->setup));
}

// The filter of clsid through COM, or null; a structured exception that leaves the creation (a
// server registered for the class that crashes in it) counts as a failed creation.
dshow::ComPtr<IAMovieSetup> CreateFilterSetup(const ClassId& clsid)
{
    CreateCall call = {&AsClsid(clsid), nullptr, E_FAIL};
    if (!platform::RunGuarded(CreateSetup, &call)) {
        call.result = E_FAIL;
        call.setup = nullptr;  // a reference obtained before the fault is abandoned
    }
    if (FAILED(call.result)) {
        return {};
    }
    return dshow::ComPtr<IAMovieSetup>::Attach(call.setup);
}

enum class Face { Filter, Page, Dmo };

bool RegisteredNow(const ConfigTable& table, const ClassId& clsid, Face face)
{
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const PluginConfig& entry = table.At(i);
        if (!entry.registerEntry) {
            continue;
        }
        if ((face == Face::Filter && entry.filterClsid == clsid) ||
            (face == Face::Page && entry.pageClsid == clsid) ||
            (face == Face::Dmo && entry.dmo && entry.dmoClsid == clsid)) {
            return true;
        }
    }
    return false;
}

// What an earlier registration recorded and this one does not register (an entry removed from
// Plexwrap.ini since, set not to be registered, or given other classes) is removed; the record
// keeps the rest, which this registration writes again.
void RemoveStaleEntries(const ConfigTable& table, const std::string& modulePath)
{
    for (const RecordedEntry& recorded : ReadRegistrationRecord(modulePath)) {
        if (!RegisteredNow(table, recorded.pageClsid, Face::Page)) {
            RemovePageRegistration(modulePath, recorded.pageClsid);
        }
        if (recorded.hasDmo && !RegisteredNow(table, recorded.dmoClsid, Face::Dmo)) {
            RemoveDmoRegistration(modulePath, recorded.dmoClsid);
        }
        if (!RegisteredNow(table, recorded.filterClsid, Face::Filter)) {
            RemoveFilterRegistration(modulePath, recorded.filterClsid);
            ForgetRegistration(modulePath, recorded.filterClsid);
        }
    }
}

class RegisteringFlag {
public:
    RegisteringFlag() { Module().registering = true; }
    ~RegisteringFlag() { Module().registering = false; }
    RegisteringFlag(const RegisteringFlag&) = delete;
    RegisteringFlag& operator=(const RegisteringFlag&) = delete;
};

}  // namespace

void FriendlyName(const char* displayName, bool vstPrefix, char (&name)[64])
{
    std::memset(name, 0, sizeof name);
    if (vstPrefix) {
        std::strcpy(name, "VST ");
    }
    const std::size_t used = std::strlen(name);
    std::strncat(name, displayName, kNameRoom - used);
}

void RegisterEntries()
{
    RegisteringFlag flag;
    dshow::ComApartment com(dshow::Apartment::SingleThreaded);
    BuildConfigTable();
    char modulePath[kModulePathChars + 1] = {};
    GetModuleFileNameA(Module().module, modulePath, kModulePathChars);

    const ConfigTable& table = ConfigTable::Instance();
    if (table.Size() == 0) {
        platform::ShowMessage("Couldn't find configuration data. Registration aborting.", "Dravlin 3.0 Error",
                              platform::MessageStyle::Plain);
        return;
    }
    RemoveStaleEntries(table, modulePath);
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const PluginConfig& entry = table.At(i);
        if (!entry.registerEntry) {
            continue;
        }
        char name[64];
        FriendlyName(entry.displayName, entry.vstPrefix != 0, name);
        RegisterServerClass(entry.filterClsid, name, modulePath);
        std::strcat(name, "_P");
        RegisterServerClass(entry.pageClsid, name, modulePath);
        RecordRegistration(modulePath, {entry.filterClsid, entry.pageClsid, entry.displayName, entry.dmo != 0,
                                        entry.dmoClsid});
        *std::strrchr(name, '_') = 0;
        if (entry.dmo) {
            // The media object face: its COM keys under the friendly name with "_D", and the DMO
            // registration under the friendly name itself.
            char serverName[64];
            std::memcpy(serverName, name, sizeof serverName);
            std::strcat(serverName, "_D");
            RegisterDmoClass(entry.dmoClsid, name, serverName, modulePath);
        } else {
            // Switched off since an earlier registration (Dmo=0): what that left goes.
            RemoveDmoRegistration(modulePath, entry.dmoClsid);
        }
        AimSetupRecord(entry.filterClsid, name);
        if (dshow::ComPtr<IAMovieSetup> setup = CreateFilterSetup(entry.filterClsid)) {
            setup->Register();
            setup.Reset();
            CoFreeUnusedLibraries();
        }
    }
}

void UnregisterEntries()
{
    dshow::ComApartment com(dshow::Apartment::SingleThreaded);
    RegisteringFlag flag;
    char modulePath[kModulePathChars + 1] = {};
    GetModuleFileNameA(Module().module, modulePath, kModulePathChars);
    const ConfigTable& table = ConfigTable::Instance();
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const PluginConfig& entry = table.At(i);
        AimSetupRecord(entry.filterClsid, nullptr);
        if (dshow::ComPtr<IAMovieSetup> setup = CreateFilterSetup(entry.filterClsid)) {
            setup->Unregister();
        } else {
            // COM cannot load the filter from where it was registered (the module has moved, say):
            // removing the mapper's entry needs only the class identifier.
            dshow::UnregisterFilterSetup(SetupRecord());
        }
        UnregisterServerClass(entry.filterClsid);
        UnregisterServerClass(entry.pageClsid);
        RemoveDmoRegistration(modulePath, entry.dmoClsid);
    }
    // Whatever else this module registered (entries it no longer lists), then the record itself.
    for (const RecordedEntry& recorded : ReadRegistrationRecord(modulePath)) {
        RemoveEntryRegistration(modulePath, recorded.filterClsid, recorded.pageClsid);
        if (recorded.hasDmo) {
            RemoveDmoRegistration(modulePath, recorded.dmoClsid);
        }
    }
    ClearRegistrationRecord(modulePath);
}

}  // namespace plex
