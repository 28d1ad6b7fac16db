// The configuration table and its built-in entry.
#include <gtest/gtest.h>

#include <cstring>

#include "plugin_config.h"

namespace {

TEST(ConfigTable, HoldsTheBuiltInEntry)
{
    plex::ConfigTable table;
    // Build puts the built-in entry first and derives its library path from the given one: the
    // file name after the last backslash is swapped, so "C:\Hosts\DX\Plexwrap.dll" gives
    // "C:\Hosts\DX\Halvard_Meter.dll".
    table.Build("C:\\Hosts\\DX\\Plexwrap.dll");
    ASSERT_EQ(table.Size(), 1U);
    const plex::PluginConfig& entry = table.At(0);
    EXPECT_EQ(entry.filterClsid, plex::kBuiltInFilterClsid);
    EXPECT_EQ(entry.pageClsid, plex::kBuiltInPageClsid);
    EXPECT_EQ(entry.filterClsid.data1, 0xA8CBF63BU);
    EXPECT_EQ(entry.pageClsid.data4[7], 0xC3);
    EXPECT_STREQ(entry.displayName, "Halvard Meter");
    EXPECT_STREQ(entry.dllPath, "C:\\Hosts\\DX\\Halvard_Meter.dll");
    EXPECT_EQ(entry.registerEntry, 1);
    EXPECT_EQ(entry.editorWidth, 450);
    EXPECT_EQ(entry.editorHeight, 175);
    EXPECT_EQ(entry.stereoOnly, 0);
    EXPECT_EQ(entry.vstPrefix, 0);
    EXPECT_EQ(entry.fixedBlocks, 0);
    // Each lookup matches only its own kind of identifier, so the page identifier passed to
    // FindByFilter finds nothing.
    EXPECT_EQ(table.FindByFilter(plex::kBuiltInFilterClsid), &entry);
    EXPECT_EQ(table.FindByPage(plex::kBuiltInPageClsid), &entry);
    EXPECT_EQ(table.FindByFilter(plex::kBuiltInPageClsid), nullptr);
}

TEST(ConfigTable, RebuildingKeepsEntriesInPlace)
{
    plex::ConfigTable table;
    table.Build("C:\\A\\Plexwrap.dll");
    // The address is kept so the test can show that a second Build reuses the entry's storage
    // rather than moving it.
    const plex::PluginConfig* held = &table.At(0);
    table.Build("C:\\A\\Plexwrap.dll");
    EXPECT_EQ(&table.At(0), held);
    EXPECT_STREQ(held->dllPath, "C:\\A\\Halvard_Meter.dll");
    table.Clear();
    EXPECT_EQ(table.Size(), 0U);
}

TEST(ConfigTable, RebuildingWithExtraEntriesNeverMovesOrFreesThem)
{
    plex::ConfigTable table;
    plex::PluginConfig extra = plex::BuiltInConfig("C:\\B\\Plexwrap.dll");
    extra.filterClsid.data1 = 1;
    extra.pageClsid.data1 = 2;
    // Extra entries follow the built-in one in the order given, so the two copies land at indexes
    // 1 and 2.
    table.Build("C:\\A\\Plexwrap.dll", {extra, extra});
    ASSERT_EQ(table.Size(), 3U);
    const plex::PluginConfig* held = &table.At(2);

    table.Build("C:\\A\\Plexwrap.dll");  // a shorter table: the dropped entries stay where they are
    EXPECT_EQ(table.Size(), 1U);
    EXPECT_EQ(held->filterClsid.data1, 1U) << "a live object's entry is still readable";
    // A shorter Build lowers Size, so lookups stop at the new end even though the old storage
    // stays readable.
    EXPECT_EQ(table.FindByFilter(extra.filterClsid), nullptr) << "but no longer listed";

    table.Build("C:\\A\\Plexwrap.dll", {extra, extra});
    EXPECT_EQ(&table.At(2), held);
    // Both extras share one page identifier, so the lookup returns the first match, index 1, not
    // index 2.
    EXPECT_EQ(table.FindByPage(extra.pageClsid), &table.At(1)) << "searched in insertion order";
}

TEST(ConfigTable, OverlongFolderLeavesOnlyTheLibraryName)
{
    // A 300-character folder is too long to keep; the resulting path is only the backslash and the
    // library name.
    const std::string path = "C:\\" + std::string(300, 'd') + "\\Plexwrap.dll";
    const plex::PluginConfig entry = plex::BuiltInConfig(path.c_str());
    EXPECT_STREQ(entry.dllPath, "\\Halvard_Meter.dll");
}

}  // namespace
