// AdapterFolder: a throwaway folder holding a copy of Plexwrap.dll, an effect copied as the
// built-in entry's Halvard_Meter.dll, further effect files and an optional Plexwrap.ini, from which
// filters are created through the copy's DllGetClassObject (no registration). The adapter's folder
// may be a sub-folder of the throwaway tree (as the 64-bit set lies in the x64 folder of an
// installation). The tree is removed when the object goes; release every filter first.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter_loader.h"
#include "com_ptr.h"

namespace graphtest {

// The built-in entry's filter class.
inline constexpr CLSID kBuiltInFilter = {
    0xA8CBF63B, 0x159B, 0x415E, {0x8E, 0x4B, 0x3C, 0x28, 0x05, 0xAB, 0x25, 0xE5}};
// The built-in entry's media object class.
inline constexpr CLSID kBuiltInDmo = {
    0x65820518, 0xE9F7, 0x8CE3, {0x8D, 0xEC, 0x19, 0xF3, 0xC4, 0xBA, 0xDE, 0xA9}};

class AdapterFolder {
public:
    // builtInEffect: the file copied as Halvard_Meter.dll (empty: none, the entry fails to load);
    // adapterFolder: the sub-folder of the tree that holds the adapter (empty: the tree's root).
    explicit AdapterFolder(const std::string& builtInEffect, const std::string& adapterFolder = {});
    ~AdapterFolder();
    AdapterFolder(const AdapterFolder&) = delete;
    AdapterFolder& operator=(const AdapterFolder&) = delete;

    // Copies file into the adapter's folder as name, which may lead through sub-folders (made here).
    bool AddFile(const std::string& file, const std::string& name);
    // Copies file into the tree as name, relative to the tree's root.
    bool AddFileToTree(const std::string& file, const std::string& name);
    // Writes Plexwrap.ini; must come before the first CreateFilter (the module reads it on loading).
    bool WriteIni(const std::string& text);
    // The full name of a file name in the adapter's folder that the caller will write; it goes
    // with the tree.
    std::string FileToWrite(const std::string& name);
    // Writes a file of the given bytes into the folder as name.
    bool WriteFile(const std::string& name, const std::vector<unsigned char>& bytes);

    HRESULT CreateFilter(const CLSID& clsid, plex::dshow::ComPtr<IBaseFilter>& filter);
    // Any object of the copy's classes (the media object face, say), asked for iid.
    HRESULT CreateObject(const CLSID& clsid, REFIID iid, void** out);
    // The system's DMO Wrapper filter around the copy's media object class dmoClsid, which is
    // offered to this process's COM for the wrapper to create (no registration).
    HRESULT CreateWrapped(const CLSID& dmoClsid, plex::dshow::ComPtr<IBaseFilter>& filter);

    const std::string& Path() const { return path; }
    std::string EffectPath() const { return path + "\\Halvard_Meter.dll"; }

private:
    // Makes the folders leading to target below the tree's root.
    void MakeFoldersFor(const std::string& target);
    bool CopyTo(const std::string& file, const std::string& target);
    std::wstring ModuleFile() const;

    std::string root;
    std::string path;
    std::vector<std::string> files;
    std::vector<std::string> folders;  // below root, in the order made
    std::unique_ptr<plex::graph::AdapterLoader> loader = std::make_unique<plex::graph::AdapterLoader>();
};

}  // namespace graphtest
