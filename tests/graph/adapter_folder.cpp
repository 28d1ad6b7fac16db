/*
 * Each instance builds a uniquely named temporary tree, copies the adapter and the effect into it,
 * and creates COM objects through a loader from the copied Plexwrap.dll. Every file and every
 * folder it makes is recorded in files and folders. The destructor unloads the module first, then
 * deletes the files, then removes the folders, deepest first, and finally the root.
 */
#include "adapter_folder.h"

#include <cstdio>

#include "plugin_library.h"

namespace graphtest {

namespace {

// The temp path, the process id and an interlocked counter together keep names distinct across
// instances and across processes running in parallel. The result of CreateDirectoryA is not
// checked.
std::string UniqueFolder()
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    static LONG counter = 0;
    char name[MAX_PATH] = {};
    std::snprintf(name, sizeof name, "%splexgraph_%lu_%ld", temp, GetCurrentProcessId(),
                  InterlockedIncrement(&counter));
    CreateDirectoryA(name, nullptr);
    return name;
}

}  // namespace

// The root is initialised before path, so path can be built from it: an adapterFolder of "x64"
// gives root\x64.
AdapterFolder::AdapterFolder(const std::string& builtInEffect, const std::string& adapterFolder)
    : root(UniqueFolder()), path(adapterFolder.empty() ? root : root + "\\" + adapterFolder)
{
    AddFile(KS_PLEXWRAP, "Plexwrap.dll");
    if (!builtInEffect.empty()) {
        AddFile(builtInEffect, "Halvard_Meter.dll");
    }
}

AdapterFolder::~AdapterFolder()
{
    loader.reset();  // frees the module, whose file could not be deleted while loaded
    for (const std::string& file : files) {
        DeleteFileA(file.c_str());
    }
    // Folders were recorded parents first, so walking them in reverse empties each child before
    // its parent, and RemoveDirectoryA only removes empty folders.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        RemoveDirectoryA(folder->c_str());
    }
    RemoveDirectoryA(root.c_str());
}

void AdapterFolder::MakeFoldersFor(const std::string& target)
{
    // The search starts past the root, so only folders below it are made. For example,
    // root\x64\Plexwrap.dll makes root\x64.
    for (std::size_t slash = target.find('\\', root.size() + 1); slash != std::string::npos;
         slash = target.find('\\', slash + 1)) {
        const std::string folder = target.substr(0, slash);
        // Only folders this call actually created are recorded, so the destructor never removes
        // folders that already existed.
        if (CreateDirectoryA(folder.c_str(), nullptr)) {
            folders.push_back(folder);
        }
    }
}

bool AdapterFolder::CopyTo(const std::string& file, const std::string& target)
{
    MakeFoldersFor(target);
    // The target is recorded before the copy, so it goes with the tree even if the copy only
    // partly succeeds.
    files.push_back(target);
    return CopyFileA(test::nativePath(file).c_str(), target.c_str(), FALSE) != FALSE;
}

bool AdapterFolder::AddFile(const std::string& file, const std::string& name)
{
    return CopyTo(file, path + "\\" + name);
}

bool AdapterFolder::AddFileToTree(const std::string& file, const std::string& name)
{
    return CopyTo(file, root + "\\" + name);
}

std::string AdapterFolder::FileToWrite(const std::string& name)
{
    const std::string target = path + "\\" + name;
    files.push_back(target);
    return target;
}

bool AdapterFolder::WriteIni(const std::string& text)
{
    return WriteFile("Plexwrap.ini", std::vector<unsigned char>(text.begin(), text.end()));
}

bool AdapterFolder::WriteFile(const std::string& name, const std::vector<unsigned char>& bytes)
{
    const std::string target = FileToWrite(name);
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) {
        return false;
    }
    // The write counts as done only when every byte was written.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return written;
}

std::wstring AdapterFolder::ModuleFile() const
{
    const std::string dll = path + "\\Plexwrap.dll";
    wchar_t wide[MAX_PATH] = {};
    // The ANSI path is widened and cut at MAX_PATH.
    MultiByteToWideChar(CP_ACP, 0, dll.c_str(), -1, wide, MAX_PATH);
    return wide;
}

HRESULT AdapterFolder::CreateFilter(const CLSID& clsid, plex::dshow::ComPtr<IBaseFilter>& filter)
{
    return loader->Create(clsid, ModuleFile(), filter);
}

HRESULT AdapterFolder::CreateObject(const CLSID& clsid, REFIID iid, void** out)
{
    return loader->CreateObject(clsid, ModuleFile(), iid, out);
}

HRESULT AdapterFolder::CreateWrapped(const CLSID& dmoClsid, plex::dshow::ComPtr<IBaseFilter>& filter)
{
    return loader->CreateWrapped(dmoClsid, ModuleFile(), filter);
}

}  // namespace graphtest
