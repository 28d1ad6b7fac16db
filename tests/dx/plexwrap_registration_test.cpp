// regsvr32 and regsvr32 /u on a copy of Plexwrap with a Plexwrap.ini, in the test's throwaway
// prefix: the COM server keys, the filter mapper's entries, COM creating the registered filter,
// and the removal of all of it.
#include <gtest/gtest.h>

#include <dmoreg.h>
#include <dshow.h>
#include <mediaobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "class_id.h"
#include "com_ptr.h"
#include "derived_class_id.h"
#include "graph_support.h"
#include "plexwrap_support.h"
#include "registration_record.h"

namespace plexwrap_test {
namespace {

const CLSID kFilterClass = {0xA8CBF63B, 0x159B, 0x415E, {0x8E, 0x4B, 0x3C, 0x28, 0x05, 0xAB, 0x25, 0xE5}};
const CLSID kPageClass = {0x098E5A67, 0xEB48, 0x46F8, {0xB9, 0xC4, 0x7C, 0xA4, 0xAE, 0x67, 0xCE, 0xC3}};
const CLSID kPrefixedFilter = {0x3D1E5A70, 0x4B6C, 0x4D8E, {0x9F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
const CLSID kPrefixedPage = {0x3D1E5A71, 0x4B6C, 0x4D8E, {0x9F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};

const char* const kIni = "[Effect1]\r\n"
                         "Name=Plex Prefixed\r\n"
                         "Dll=KSTremolo.dll\r\n"
                         "FilterClsid={3D1E5A70-4B6C-4D8E-9F01-23456789ABCD}\r\n"
                         "PageClsid={3D1E5A71-4B6C-4D8E-9F01-23456789ABCD}\r\n"
                         "VstPrefix=1\r\n"
                         "[Effect2]\r\n"
                         "Name=Plex Derived\r\n"
                         "Dll=C:\\absent\\Derived.dll\r\n"
                         "[Effect3]\r\n"
                         "Name=Plex Skipped\r\n"
                         "Dll=Skipped.dll\r\n"
                         "Register=0\r\n";

CLSID Derived(plex::ClassKind kind, const char* name)
{
    return plex::AsClsid(plex::DeriveClassId(kind, name));
}

struct ServerCase {
    const char* entry;
    CLSID clsid;
    const char* friendlyName;
    const char* mapperName;  // null: a page, not in the mapper
};

std::string ServerKey(const CLSID& clsid)
{
    return "CLSID\\" + ClassText(clsid);
}

TEST(Registration, Regsvr32WritesAndRemovesTheServersAndMapperEntries)
{
    plex::dshow::ComApartment com;
    ModuleFolder folder(kIni);
    const CLSID derivedFilter = Derived(plex::ClassKind::Filter, "Plex Derived");
    const CLSID derivedPage = Derived(plex::ClassKind::Page, "Plex Derived");
    const CLSID skippedFilter = Derived(plex::ClassKind::Filter, "Plex Skipped");
    const ServerCase registered[] = {
        {"built-in filter", kFilterClass, "Halvard Meter", "Halvard Meter"},
        {"built-in page", kPageClass, "Halvard Meter_P", nullptr},
        {"prefixed filter", kPrefixedFilter, "VST Plex Prefixed", "VST Plex Prefixed"},
        {"prefixed page", kPrefixedPage, "VST Plex Prefixed_P", nullptr},
        {"derived filter", derivedFilter, "Plex Derived", "Plex Derived"},
        {"derived page", derivedPage, "Plex Derived_P", nullptr},
    };

    // Twice: registering again changes nothing.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(RunRegsvr32(folder.ModulePath(), false), 0) << "round " << round;
        for (const ServerCase& c : registered) {
            SCOPED_TRACE(c.entry);
            EXPECT_EQ(ClassesRootValue(ServerKey(c.clsid), nullptr), c.friendlyName);
            EXPECT_EQ(_stricmp(ClassesRootValue(ServerKey(c.clsid) + "\\InprocServer32", nullptr).c_str(),
                               folder.ModulePath().c_str()),
                      0);
            EXPECT_EQ(ClassesRootValue(ServerKey(c.clsid) + "\\InprocServer32", "ThreadingModel"), "Both");
            if (c.mapperName) {
                EXPECT_EQ(ClassesRootValue(MapperKey(c.clsid), "FriendlyName"), c.mapperName);
            }
        }
        EXPECT_FALSE(ClassesRootKeyExists(ServerKey(skippedFilter))) << "Register=0 is not registered";
        EXPECT_FALSE(ClassesRootKeyExists(MapperKey(skippedFilter)));
    }

    // COM finds the registered module and makes its filter.
    {
        plex::dshow::ComPtr<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(kPrefixedFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.OutVoid()),
                  S_OK);
        CLSID clsid = {};
        EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, kPrefixedFilter);
    }
    CoFreeUnusedLibraries();

    // An unregistered entry's leftovers, with nested subkeys, are removed as well.
    HKEY nested = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT,
                            (ServerKey(skippedFilter) + "\\InprocServer32\\Deeper").c_str(), &nested),
              ERROR_SUCCESS);
    RegCloseKey(nested);

    ASSERT_EQ(RunRegsvr32(folder.ModulePath(), true), 0);
    for (const ServerCase& c : registered) {
        EXPECT_FALSE(ClassesRootKeyExists(ServerKey(c.clsid))) << c.entry;
        if (c.mapperName) {
            EXPECT_FALSE(ClassesRootKeyExists(MapperKey(c.clsid))) << c.entry;
        }
    }
    EXPECT_FALSE(ClassesRootKeyExists(ServerKey(skippedFilter)));
    EXPECT_EQ(RunRegsvr32(folder.ModulePath(), true), 0) << "removing it again is harmless";
}

// A class of no one's, pointed at a fixture server; TreatAs sends COM's creation of the built-in
// filter there.
const CLSID kFixtureServer = {0x5B0E7D21, 0x8C4A, 0x4E17, {0xA2, 0x61, 0x3F, 0x90, 0x1B, 0x7C, 0xD4, 0x58}};

bool SetClassesRootValue(const std::string& key, const char* name, const std::string& data)
{
    HKEY handle = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &handle) != ERROR_SUCCESS) {
        return false;
    }
    const LONG result = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>(data.size() + 1));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

struct GuardCase {
    const char* name;
    const char* server;  // the fixture COM server the built-in filter's creation is sent to
};

class RegistrationGuard : public testing::TestWithParam<GuardCase> {};

// The creation of a filter crashes (the server faults under its own handler, or its DllMain
// faults): registration skips that filter's mapper entry and goes on with the next entry.
TEST_P(RegistrationGuard, CrashingCreationSkipsOnlyThatMapperEntry)
{
    plex::dshow::ComApartment com;
    ModuleFolder folder("[Effect1]\r\nName=Plex After\r\nDll=After.dll\r\n");
    ASSERT_TRUE(folder.Add(EffectPath(GetParam().server), "Server.dll"));
    const std::string serverKey = ServerKey(kFixtureServer);
    ASSERT_TRUE(
        SetClassesRootValue(serverKey + "\\InprocServer32", nullptr, folder.Folder() + "\\Server.dll"));
    ASSERT_TRUE(SetClassesRootValue(serverKey + "\\InprocServer32", "ThreadingModel", "Both"));
    ASSERT_TRUE(
        SetClassesRootValue(ServerKey(kFilterClass) + "\\TreatAs", nullptr, ClassText(kFixtureServer)));

    EXPECT_EQ(RunRegsvr32(folder.ModulePath(), false), 0);
    EXPECT_EQ(ClassesRootValue(ServerKey(kFilterClass), nullptr), "Halvard Meter");
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(kFilterClass))) << "its creation failed";
    const CLSID after = Derived(plex::ClassKind::Filter, "Plex After");
    EXPECT_EQ(ClassesRootValue(MapperKey(after), "FriendlyName"), "Plex After");

    EXPECT_EQ(RunRegsvr32(folder.ModulePath(), true), 0);
    EXPECT_FALSE(ClassesRootKeyExists(ServerKey(kFilterClass)));
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(after)));
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, serverKey.c_str()), ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Servers, RegistrationGuard,
                         testing::Values(GuardCase{"crash_under_own_handler", KS_PLUGIN_FX_SERVER_CRASH},
                                         GuardCase{"dllmain_fault", KS_PLUGIN_FX_SERVER_DLLMAIN_FAULT}),
                         [](const testing::TestParamInfo<GuardCase>& info) {
                             return std::string(info.param.name);
                         });

// regsvr32 /u on the module after it has moved: COM can no longer load the filter from where it
// was registered, yet the filter mapper's entry goes with the COM keys, since removing it needs
// only the class identifier.
TEST(Registration, UnregisteringAMovedModuleRemovesTheMapperEntry)
{
    plex::dshow::ComApartment com;
    ModuleFolder moved;
    {
        ModuleFolder registered;
        ASSERT_EQ(RunRegsvr32(registered.ModulePath(), false), 0);
        ASSERT_TRUE(ClassesRootKeyExists(MapperKey(kFilterClass)));
    }  // the registered folder and its module are gone
    ASSERT_EQ(RunRegsvr32(moved.ModulePath(), true), 0);
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(kFilterClass)));
    EXPECT_FALSE(ClassesRootKeyExists(ServerKey(kFilterClass)));
    EXPECT_FALSE(ClassesRootKeyExists(ServerKey(kPageClass)));
}

// IAMovieSetup::Register on a filter made the ordinary way, outside registration, registers that
// filter's own class under its friendly name (never CLSID_NULL); Unregister removes it again.
TEST(Registration, RegisterOnACreatedFilterRegistersItsOwnClass)
{
    plex::dshow::ComApartment com;
    ModuleFolder folder("[Effect1]\r\n"
                        "Name=Plex Setup\r\n"
                        "Dll=fx_working.dll\r\n"
                        "FilterClsid={3D1E5A72-4B6C-4D8E-9F01-23456789ABCD}\r\n"
                        "PageClsid={3D1E5A73-4B6C-4D8E-9F01-23456789ABCD}\r\n"
                        "VstPrefix=1\r\n");
    ASSERT_TRUE(folder.Add(EffectPath(KS_PLUGIN_FX_WORKING), "fx_working.dll"));
    const CLSID filterClass = {0x3D1E5A72, 0x4B6C, 0x4D8E, {0x9F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
    LoadedModule module(folder.ModulePath());
    plex::dshow::ComPtr<IClassFactory> factory;
    ASSERT_EQ(module.getClassObject(filterClass, IID_IClassFactory, factory.OutVoid()), S_OK);
    plex::dshow::ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAMovieSetup, setup.OutVoid()), S_OK);

    ASSERT_EQ(setup->Register(), S_OK);
    EXPECT_EQ(ClassesRootValue(MapperKey(filterClass), "FriendlyName"), "VST Plex Setup");
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(CLSID_NULL)));
    ASSERT_EQ(setup->Unregister(), S_OK);
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(filterClass)));
}

void WriteIni(const ModuleFolder& folder, const std::string& text)
{
    FILE* file = std::fopen((folder.Folder() + "\\Plexwrap.ini").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

std::string EntryIni(int number, const char* name)
{
    return "[Effect" + std::to_string(number) + "]\r\nName=" + name + "\r\nDll=" + name + ".dll\r\n";
}

// Everything the registry still holds of the classes of the entry named name.
std::vector<std::string> LeftOf(const char* name)
{
    std::vector<std::string> left = RegistryMentions(ClassText(Derived(plex::ClassKind::Filter, name)));
    for (plex::ClassKind kind : {plex::ClassKind::Page, plex::ClassKind::Dmo}) {
        for (const std::string& more : RegistryMentions(ClassText(Derived(kind, name)))) {
            left.push_back(more);
        }
    }
    return left;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// An entry taken out of Plexwrap.ini after its registration: registering again removes its classes
// (COM keys, the filter mapper's entry), and unregistering later removes those of every entry the
// module ever registered, the record of them included.
TEST(Registration, EntriesTakenOutOfTheIniLeaveNothingBehind)
{
    plex::dshow::ComApartment com;
    ModuleFolder folder(EntryIni(1, "Plex Kept") + EntryIni(2, "Plex Gone") + EntryIni(3, "Plex Later"));
    ASSERT_EQ(RunRegsvr32(folder.ModulePath(), false), 0);
    for (const char* name : {"Plex Kept", "Plex Gone", "Plex Later"}) {
        EXPECT_TRUE(ClassesRootKeyExists(MapperKey(Derived(plex::ClassKind::Filter, name)))) << name;
        EXPECT_TRUE(ClassesRootKeyExists(ServerKey(Derived(plex::ClassKind::Page, name)))) << name;
    }
    EXPECT_NE(Joined(LeftOf("Plex Gone")), "") << "the search finds a registration";

    WriteIni(folder, EntryIni(1, "Plex Kept") + EntryIni(2, "Plex Later"));
    ASSERT_EQ(RunRegsvr32(folder.ModulePath(), false), 0);
    EXPECT_EQ(Joined(LeftOf("Plex Gone")), "");
    EXPECT_EQ(ClassesRootValue(ServerKey(Derived(plex::ClassKind::Filter, "Plex Kept")), nullptr),
              "Plex Kept");
    EXPECT_EQ(ClassesRootValue(MapperKey(Derived(plex::ClassKind::Filter, "Plex Later")), "FriendlyName"),
              "Plex Later");

    // Taken out once more, and this time only unregistered: the record still knows it.
    WriteIni(folder, EntryIni(1, "Plex Kept"));
    ASSERT_EQ(RunRegsvr32(folder.ModulePath(), true), 0);
    for (const char* name : {"Plex Kept", "Plex Gone", "Plex Later"}) {
        EXPECT_EQ(Joined(LeftOf(name)), "") << name;
    }
    EXPECT_FALSE(ClassesRootKeyExists(ServerKey(kFilterClass)));
    EXPECT_FALSE(MachineKeyExists(plex::RegistrationRecordKey(folder.ModulePath())))
        << "the record goes with the registrations";
}

// A class that another module has registered since (the same entry in a second adapter folder) is
// that module's now: the first module's registration and unregistration leave it alone.
TEST(Registration, ClassesAnotherModuleServesNowStay)
{
    plex::dshow::ComApartment com;
    ModuleFolder first(EntryIni(1, "Plex Shared"));
    ModuleFolder second(EntryIni(1, "Plex Shared"));
    const CLSID filter = Derived(plex::ClassKind::Filter, "Plex Shared");
    ASSERT_EQ(RunRegsvr32(first.ModulePath(), false), 0);
    ASSERT_EQ(RunRegsvr32(second.ModulePath(), false), 0);

    WriteIni(first, "");
    ASSERT_EQ(RunRegsvr32(first.ModulePath(), false), 0);
    EXPECT_EQ(_stricmp(ClassesRootValue(ServerKey(filter) + "\\InprocServer32", nullptr).c_str(),
                       second.ModulePath().c_str()),
              0);
    EXPECT_TRUE(ClassesRootKeyExists(MapperKey(filter)));
    ASSERT_EQ(RunRegsvr32(first.ModulePath(), true), 0);
    EXPECT_TRUE(ClassesRootKeyExists(MapperKey(filter)));
    EXPECT_TRUE(ClassesRootKeyExists(ServerKey(Derived(plex::ClassKind::Page, "Plex Shared"))));

    ASSERT_EQ(RunRegsvr32(second.ModulePath(), true), 0);
    EXPECT_EQ(Joined(LeftOf("Plex Shared")), "");
    EXPECT_FALSE(MachineKeyExists(plex::RegistrationRecordKey(first.ModulePath())));
    EXPECT_FALSE(MachineKeyExists(plex::RegistrationRecordKey(second.ModulePath())));
}

TEST(Registration, DerivedClassIdentifiersAreStableAndDistinct)
{
    const plex::ClassId filter = plex::DeriveClassId(plex::ClassKind::Filter, "Plex Derived");
    EXPECT_EQ(filter, plex::DeriveClassId(plex::ClassKind::Filter, "Plex Derived"));
    EXPECT_FALSE(filter == plex::DeriveClassId(plex::ClassKind::Page, "Plex Derived"));
    EXPECT_FALSE(filter == plex::DeriveClassId(plex::ClassKind::Filter, "plex derived"));
    EXPECT_EQ(filter.data3 >> 12, 8) << "version 8";
    EXPECT_EQ(filter.data4[0] >> 6, 2) << "RFC 4122 variant";
    // The scheme is part of the registry's contents: a change would orphan registered classes.
    char text[39];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(filter.data1));
    EXPECT_EQ(ClassText(plex::AsClsid(filter)).substr(1, 8), text);
}

// The media object faces: regsvr32 registers each entry's media object class (COM keys and
// DMORegister in the audio-effect category), which DMOEnum then lists and COM creates; an entry with
// Dmo=0 has none; regsvr32 /u leaves no trace of any face.
std::vector<std::pair<CLSID, std::string>> AudioEffectDmos()
{
    std::vector<std::pair<CLSID, std::string>> found;
    IEnumDMO* listing = nullptr;
    if (FAILED(DMOEnum(DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr, &listing)) || !listing) {
        return found;
    }
    CLSID clsid = {};
    WCHAR* name = nullptr;
    DWORD fetched = 0;
    while (listing->Next(1, &clsid, &name, &fetched) == S_OK && fetched == 1) {
        char narrow[128] = {};
        WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr);
        CoTaskMemFree(name);
        found.emplace_back(clsid, narrow);
    }
    listing->Release();
    return found;
}

bool Listed(const std::vector<std::pair<CLSID, std::string>>& listing, const CLSID& clsid, std::string* name)
{
    for (const auto& [listed, listedName] : listing) {
        if (listed == clsid) {
            *name = listedName;
            return true;
        }
    }
    return false;
}

// How many filters the filter mapper offers, at merit and above, for audio in and out, under the
// friendly name name.
int OfferedNames(DWORD merit, const std::string& name)
{
    plex::dshow::ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.OutVoid()))) {
        return -1;
    }
    const GUID types[] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    plex::dshow::ComPtr<IEnumMoniker> found;
    if (FAILED(mapper->EnumMatchingFilters(found.Out(), 0, FALSE, merit, TRUE, 1, types, nullptr, nullptr,
                                           FALSE, TRUE, 1, types, nullptr, nullptr)) ||
        !found) {
        return -1;
    }
    int count = 0;
    plex::dshow::ComPtr<IMoniker> moniker;
    while (found->Next(1, moniker.Out(), nullptr) == S_OK) {
        plex::dshow::ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.OutVoid()))) {
            continue;
        }
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) {
            char text[128] = {};
            WideCharToMultiByte(CP_ACP, 0, value.bstrVal, -1, text, sizeof text, nullptr, nullptr);
            count += name == text ? 1 : 0;
        }
        VariantClear(&value);
    }
    return count;
}

TEST(Registration, MediaObjectFacesAreListedInTheAudioEffectCategory)
{
    plex::dshow::ComApartment com;
    const CLSID kGivenDmo = {0x3D1E5A72, 0x4B6C, 0x4D8E, {0x9F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
    const std::string first(kIni, static_cast<std::size_t>(std::strstr(kIni, "[Effect2]") - kIni));
    ModuleFolder folder(first + "DmoClsid={3D1E5A72-4B6C-4D8E-9F01-23456789ABCD}\r\n" +
                        "[Effect2]\r\nName=Plex Derived\r\nDll=C:\\absent\\Derived.dll\r\n" +
                        "[Effect3]\r\nName=Plex Without\r\nDll=Without.dll\r\nDmo=0\r\n");
    const CLSID builtInDmo = plex::AsClsid(plex::kBuiltInDmoClsid);
    EXPECT_EQ(builtInDmo, Derived(plex::ClassKind::Dmo, "Halvard Meter")) << "derived like an entry's";
    const CLSID derivedDmo = Derived(plex::ClassKind::Dmo, "Plex Derived");
    const CLSID withoutDmo = Derived(plex::ClassKind::Dmo, "Plex Without");
    struct Face {
        CLSID clsid;
        const char* name;
    };
    const Face faces[] = {
        {builtInDmo, "Halvard Meter"}, {kGivenDmo, "VST Plex Prefixed"}, {derivedDmo, "Plex Derived"}};

    ASSERT_EQ(RunRegsvr32(folder.ModulePath(), false), 0);
    const auto listing = AudioEffectDmos();
    for (const Face& face : faces) {
        SCOPED_TRACE(face.name);
        std::string name;
        ASSERT_TRUE(Listed(listing, face.clsid, &name));
        EXPECT_EQ(name, face.name);
        EXPECT_EQ(ClassesRootValue(ServerKey(face.clsid), nullptr), std::string(face.name) + "_D");
        EXPECT_EQ(ClassesRootValue(ServerKey(face.clsid) + "\\InprocServer32", "ThreadingModel"), "Both");
    }
    std::string name;
    EXPECT_FALSE(Listed(listing, withoutDmo, &name)) << "Dmo=0 has no media object face";
    EXPECT_FALSE(ClassesRootKeyExists(ServerKey(withoutDmo)));
    EXPECT_FALSE(ClassesRootKeyExists(MapperKey(builtInDmo)))
        << "no filter mapper entry for the media object";

    // Graph building never picks either face by itself: above MERIT_DO_NOT_USE the filter mapper
    // offers no filter named after an entry to a graph connecting audio; at any merit it offers the
    // filter face (so the enumeration does see the registrations) and never the media object.
    EXPECT_EQ(OfferedNames(MERIT_DO_NOT_USE + 1, "Halvard Meter"), 0);
    EXPECT_EQ(OfferedNames(0, "Halvard Meter"), 1) << "the filter face, at MERIT_DO_NOT_USE";

    // COM makes the registered media object, which answers as one.
    {
        plex::dshow::ComPtr<IMediaObject> object;
        ASSERT_EQ(
            CoCreateInstance(kGivenDmo, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, object.OutVoid()),
            S_OK);
        DWORD inputs = 0;
        DWORD outputs = 0;
        EXPECT_EQ(object->GetStreamCount(&inputs, &outputs), S_OK);
        EXPECT_EQ(inputs, 1U);
        EXPECT_EQ(outputs, 1U);
    }
    CoFreeUnusedLibraries();

    ASSERT_EQ(RunRegsvr32(folder.ModulePath(), true), 0);
    const std::string ownKey = folder.Folder().substr(folder.Folder().find_last_of('\\') + 1);
    const auto after = AudioEffectDmos();
    for (const Face& face : faces) {
        EXPECT_FALSE(Listed(after, face.clsid, &name)) << face.name;
        // Other modules' records (of the tests that register modules elsewhere) may name the
        // built-in class; this module's own record is gone.
        std::vector<std::string> left;
        for (const std::string& mention : RegistryMentions(ClassText(face.clsid))) {
            if (mention.find("\\Registered\\") == std::string::npos ||
                mention.find(ownKey) != std::string::npos) {
                left.push_back(mention);
            }
        }
        EXPECT_EQ(Joined(left), "") << face.name;
    }
    EXPECT_EQ(Joined(LeftOf("Plex Derived")), "");
}

}  // namespace
}  // namespace plexwrap_test
