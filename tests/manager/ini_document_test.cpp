// IniDocument: Plexwrap.ini edited as text; whatever the manager does not change stays as it was.
#include <gtest/gtest.h>

#include "ini_document.h"

namespace {

using plex::manager::IniDocument;

// CRLF text with comments, a lower-case [effect2] header, a key and value padded with spaces, an
// upper-case DLL key and a [Studio] section that is not an entry.
const char* const kFile = "; Plexwrap entries for the studio\r\n"
                          "[Effect1]\r\n"
                          "Name=Plex Tremolo\r\n"
                          "; keep the old classes, projects use them\r\n"
                          "Dll=KSTremolo.dll\r\n"
                          "Colour=blue\r\n"
                          "\r\n"
                          "[effect2]\r\n"
                          "  name = Plex LoFi  \r\n"
                          "DLL=C:\\VST\\KSLoFi.dll\r\n"
                          "\r\n"
                          "; the overdrive\r\n"
                          "[Effect3]\r\n"
                          "Name=Plex Drive\r\n"
                          "Dll=KSOverdrive.dll\r\n"
                          "\r\n"
                          "[Studio]\r\n"
                          "Owner=Ana\r\n";

TEST(IniDocument, ReadsEntriesAsTheProfileFunctionsDo)
{
    const IniDocument document(kFile);
    // Text() must give back the input byte for byte when nothing was edited.
    EXPECT_EQ(document.Text(), kFile) << "reading and writing back changes nothing";
    EXPECT_EQ(document.EntryCount(), 3);
    // Matches the trimmed value of "  name = Plex LoFi  " with no regard to case and returns the
    // entry's number, 2.
    EXPECT_EQ(document.FindEntry("plex lofi"), 2) << "names, sections and keys match without case";
    EXPECT_EQ(document.Value(2, "Dll"), "C:\\VST\\KSLoFi.dll");
    // 0 means no entry has that Name; [Studio] is a section, not an entry.
    EXPECT_EQ(document.FindEntry("Studio"), 0);
    // [Effect2] has no Name, so counting stops at 1 even though [Effect3] is complete.
    EXPECT_EQ(
        IniDocument("[Effect1]\nName=A\nDll=a.dll\n[Effect2]\nDll=b.dll\n[Effect3]\nName=C\nDll=c.dll\n")
            .EntryCount(),
        1)
        << "the adapter stops at the first entry without Name or Dll";
}

// One edit applied to a fresh document made from kFile, with the whole text expected after it.
struct EditCase {
    const char* what;
    void (*edit)(IniDocument&);
    const char* expected;
};

const EditCase kEdits[] = {
    {"a changed value keeps its line and the key's spelling",
     [](IniDocument& d) { d.SetValue(2, "Name", "Plex Crusher"); },
     "; Plexwrap entries for the studio\r\n[Effect1]\r\nName=Plex Tremolo\r\n; keep the old classes, "
     "projects use "
     "them\r\nDll=KSTremolo.dll\r\nColour=blue\r\n\r\n[effect2]\r\nname=Plex "
     "Crusher\r\nDLL=C:\\VST\\KSLoFi.dll\r\n"
     "\r\n; the overdrive\r\n[Effect3]\r\nName=Plex "
     "Drive\r\nDll=KSOverdrive.dll\r\n\r\n[Studio]\r\nOwner=Ana\r\n"},
    {"a new key goes after the section's last key", [](IniDocument& d) { d.SetValue(1, "FixedBlocks", "1"); },
     "; Plexwrap entries for the studio\r\n[Effect1]\r\nName=Plex Tremolo\r\n; keep the old classes, "
     "projects use "
     "them\r\nDll=KSTremolo.dll\r\nColour=blue\r\nFixedBlocks=1\r\n\r\n[effect2]\r\n  name = Plex LoFi  \r\n"
     "DLL=C:\\VST\\KSLoFi.dll\r\n\r\n; the overdrive\r\n[Effect3]\r\nName=Plex "
     "Drive\r\nDll=KSOverdrive.dll\r\n\r\n"
     "[Studio]\r\nOwner=Ana\r\n"},
    {"removing an entry renumbers the ones after it and keeps the comment before the next",
     [](IniDocument& d) { d.RemoveEntry(1); },
     "; Plexwrap entries for the studio\r\n[Effect1]\r\n  name = Plex LoFi  "
     "\r\nDLL=C:\\VST\\KSLoFi.dll\r\n\r\n"
     "; the overdrive\r\n[Effect2]\r\nName=Plex "
     "Drive\r\nDll=KSOverdrive.dll\r\n\r\n[Studio]\r\nOwner=Ana\r\n"},
    {"an added entry follows the last one, after the other sections",
     [](IniDocument& d) {
         // Returns the new number 4; the expected text puts a blank line after [Studio] and then
         // [Effect4].
         EXPECT_EQ(d.AddEntry({{"Name", "Plex Voice"}, {"Dll", "Vorlune.dll"}}), 4);
     },
     "; Plexwrap entries for the studio\r\n[Effect1]\r\nName=Plex Tremolo\r\n; keep the old classes, "
     "projects use "
     "them\r\nDll=KSTremolo.dll\r\nColour=blue\r\n\r\n[effect2]\r\n  name = Plex LoFi  "
     "\r\nDLL=C:\\VST\\KSLoFi.dll\r\n"
     "\r\n; the overdrive\r\n[Effect3]\r\nName=Plex "
     "Drive\r\nDll=KSOverdrive.dll\r\n\r\n[Studio]\r\nOwner=Ana\r\n"
     "\r\n[Effect4]\r\nName=Plex Voice\r\nDll=Vorlune.dll\r\n"},
};

TEST(IniDocument, EditsChangeOnlyWhatTheyNeed)
{
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.what);
        // Each case starts again from kFile, so the edits never build on each other.
        IniDocument document(kFile);
        c.edit(document);
        EXPECT_EQ(document.Text(), c.expected);
    }
}

TEST(IniDocument, AddTakesTheSectionTheAdapterStopsAt)
{
    // [Effect2] lacks Dll, so counting stops at 1; AddEntry reuses [Effect2], replacing its body,
    // comment included, and returns 2.
    IniDocument document(
        "[Effect1]\nName=A\nDll=a.dll\n[Effect2]\n; unfinished\nName=B\n[Effect3]\nName=C\nDll=c.dll");
    EXPECT_EQ(document.AddEntry({{"Name", "New"}, {"Dll", "new.dll"}}), 2);
    EXPECT_EQ(document.Text(),
              "[Effect1]\nName=A\nDll=a.dll\n[Effect2]\nName=New\nDll=new.dll\n[Effect3]\nName=C\nDll=c.dll")
        << "line endings and the missing final newline are kept";
    // Once [Effect2] is complete the count reaches [Effect3] too.
    EXPECT_EQ(document.EntryCount(), 3);
}

TEST(IniDocument, StartsAnEmptyFile)
{
    IniDocument document("");
    EXPECT_EQ(document.EntryCount(), 0);
    EXPECT_EQ(document.AddEntry({{"Name", "A"}, {"Dll", "a.dll"}}), 1);
    // With no existing line endings to follow, the new entry is written with CRLF.
    EXPECT_EQ(document.Text(), "[Effect1]\r\nName=A\r\nDll=a.dll\r\n");
    document.RemoveEntry(1);
    EXPECT_EQ(document.EntryCount(), 0);
}

}  // namespace
