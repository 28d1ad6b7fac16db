// A shipped program's application manifest, read back from the built file: the program named by
// KS_MANIFEST_PROGRAM carries exactly one manifest, as resource 1, which the system's own parser
// accepts (an activation context made from it); it asks to run as the invoker (no elevation, no
// VirtualStore), names Windows Vista to 10 as supported and this width's processor, and the PE
// header still gives Windows XP as the oldest Windows the program runs on.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "plugin_library.h"

namespace {

std::string ProgramPath()
{
    const char* program = std::getenv("KS_MANIFEST_PROGRAM");
    return program ? test::nativePath(program) : std::string();
}

class DataFile {
public:
    explicit DataFile(const std::string& path)
        : module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~DataFile()
    {
        if (module) {
            FreeLibrary(module);
        }
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    HMODULE module;
};

BOOL CALLBACK CountName(HMODULE, LPCSTR, LPSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

std::string ManifestText(HMODULE module)
{
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    if (!resource) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, resource);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module, resource)) : std::string();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ProgramManifest, AsksForTheInvokersRightsAndNamesTheSupportedWindows)
{
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty()) << "KS_MANIFEST_PROGRAM names no program";
    SCOPED_TRACE(path);
    DataFile file(path);
    ASSERT_NE(file.module, nullptr) << GetLastError();

    int manifests = 0;
    EnumResourceNamesA(file.module, MAKEINTRESOURCEA(24), CountName, reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1) << "one manifest, the one Windows reads when it starts the program";

    const std::string manifest = ManifestText(file.module);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
    EXPECT_TRUE(Contains(manifest, "requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\""))
        << manifest;
    EXPECT_FALSE(Contains(manifest, "requireAdministrator")) << manifest;
    EXPECT_FALSE(Contains(manifest, "highestAvailable")) << manifest;
    const char* const supported[] = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
    };
    for (const char* id : supported) {
        EXPECT_TRUE(Contains(manifest, std::string("<supportedOS Id=\"") + id + "\"/>")) << id;
    }
    const std::string architecture = sizeof(void*) == 8 ? "amd64" : "x86";
    EXPECT_TRUE(Contains(manifest, "processorArchitecture=\"" + architecture + "\"")) << manifest;

    // The system's own parser takes it.
    ACTCTXA context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE activation = CreateActCtxA(&context);
    EXPECT_NE(activation, INVALID_HANDLE_VALUE) << "the manifest was refused: error " << GetLastError();
    if (activation != INVALID_HANDLE_VALUE) {
        ReleaseActCtx(activation);
    }
}

TEST(ProgramManifest, ThePeHeaderKeepsWindowsXpAsTheMinimum)
{
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    DataFile file(path);
    ASSERT_NE(file.module, nullptr);
    // A data file's handle points one byte past its mapping.
    const auto* base =
        reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(file.module) & ~ULONG_PTR(3));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->OptionalHeader.MajorOperatingSystemVersion, KS_WINDOWS_MAJOR);
    EXPECT_EQ(nt->OptionalHeader.MinorOperatingSystemVersion, KS_WINDOWS_MINOR);
    EXPECT_EQ(nt->OptionalHeader.MajorSubsystemVersion, KS_WINDOWS_MAJOR);
    EXPECT_EQ(nt->OptionalHeader.MinorSubsystemVersion, KS_WINDOWS_MINOR);
}

}  // namespace
