/*
 * Checks the tables behind the style manager and then the manager on top of them. A style table
 * answers from its own contents first and then from a linked group table; the material table does
 * much the same with a custom theme over the default one. The manager keeps record sets that are
 * replaced or merged, and links the style table it takes to the group of its material table. Many
 * steps build on the state left by the ones before, so their order within a test matters.
 */
#include "map_base/core/style/style_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_material_table.h"
#include "map_base/core/style/style_table.h"

namespace {

using vitrel::SmartPtr;

// Turns a missing kind into a visible text, so that a null result can be compared like any other
// and is not dereferenced.
std::string Raw(const maco::StyleTable& table, int32_t kind) {
  std::shared_ptr<const std::string> raw = table.GetRawContents(kind);
  return raw != nullptr ? *raw : std::string("<none>");
}

maco::StyleTableEntry Entry(int32_t id, const char* value) {
  maco::StyleTableEntry entry;
  entry.id = id;
  entry.value = value;
  return entry;
}

TEST(StyleKindTest, KindIndexOfStyleTypes) {
  // Type 4 has no kind, so the kinds after it lag one behind the types: type 3 is kind 3, type 5
  // is kind 4 and type 11 is kind 10. Type 12 is past the last one.
  const int32_t expected[] = {0, 1, 2, 3, maco::kStyleKindNone, 4, 5, 6, 7, 8, 9, 10, maco::kStyleKindNone};
  for (int32_t type = 0; type <= 12; ++type) EXPECT_EQ(maco::StyleKindOfType(type), expected[type]) << type;
  EXPECT_EQ(maco::StyleKindOfType(-1), maco::kStyleKindNone);
  EXPECT_EQ(maco::StyleKindOfType(1000), maco::kStyleKindNone);
}

TEST(StyleTableTest, RawKindsEntriesGroupsAndMerging) {
  const uint8_t a[] = {'a'};
  const uint8_t b[] = {'b', 'b'};
  // The group holds kind 2 and property 7, neither of which the table has at first, so an answer
  // for them can only come through the link.
  auto group = std::make_shared<maco::StyleGroupTable>();
  ASSERT_TRUE(group->SetRawContents(2, b, sizeof(b)));
  group->AddEntry(maco::StyleTableCategory::kProperty, Entry(7, "group"));

  maco::StyleTable table;
  // Kinds outside 0 to kStyleKindCount - 1 are refused and leave the mask as it was, which the
  // value 1 below confirms.
  EXPECT_FALSE(table.SetRawContents(-1, a, 1));
  EXPECT_FALSE(table.SetRawContents(maco::kStyleKindCount, a, 1));
  ASSERT_TRUE(table.SetRawContents(0, a, sizeof(a)));
  EXPECT_EQ(table.GetKindMask(), 1u);
  EXPECT_EQ(Raw(table, 2), "<none>");
  table.SetGroupTable(group);
  // The group answers what the table lacks; the table's own entries win.
  EXPECT_EQ(Raw(table, 2), "bb");
  EXPECT_EQ(table.GetKindMask(), 1u);  // the mask is the table's own
  ASSERT_NE(table.FindEntry(maco::StyleTableCategory::kProperty, 7), nullptr);
  EXPECT_EQ(table.FindEntry(maco::StyleTableCategory::kProperty, 7)->value, "group");
  table.AddEntry(maco::StyleTableCategory::kProperty, Entry(7, "own"));
  EXPECT_EQ(table.FindEntry(maco::StyleTableCategory::kProperty, 7)->value, "own");
  // The id 7 exists only among the properties. Each category is searched on its own, in the table
  // and in its group.
  EXPECT_EQ(table.FindEntry(maco::StyleTableCategory::kMaterial, 7), nullptr);

  // Merging: the other's kinds and entries win, the masks join, the
  // other's group is taken only by a table without one.
  maco::StyleTable other;
  // Kind 0 is in both tables and must change from "a" to "bb"; kind 4 is only in the other one and
  // must be added.
  ASSERT_TRUE(other.SetRawContents(0, b, sizeof(b)));
  ASSERT_TRUE(other.SetRawContents(4, a, sizeof(a)));
  other.AddEntry(maco::StyleTableCategory::kProperty, Entry(7, "merged"));
  other.AddEntry(maco::StyleTableCategory::kFont, Entry(1, "font"));
  table.Merge(other);
  EXPECT_EQ(Raw(table, 0), "bb");
  EXPECT_EQ(Raw(table, 4), "a");
  EXPECT_EQ(table.GetKindMask(), maco::StyleKindBit(0) | maco::StyleKindBit(4));
  EXPECT_EQ(table.FindEntry(maco::StyleTableCategory::kProperty, 7)->value, "merged");
  EXPECT_EQ(table.GetEntryCount(maco::StyleTableCategory::kFont), 1u);
  EXPECT_EQ(table.GetGroupTable(), group);
  maco::StyleTable bare;
  // This table has no group yet, so it takes over the link of the merged table along with the
  // contents.
  bare.Merge(table);
  EXPECT_EQ(bare.GetGroupTable(), group);
  bare.Merge(bare);  // merging into itself changes nothing
  EXPECT_EQ(Raw(bare, 0), "bb");

  // Two tables linked to each other answer without looping.
  auto x = std::make_shared<maco::StyleTable>();
  auto y = std::make_shared<maco::StyleTable>();
  x->SetGroupTable(y);
  y->SetGroupTable(x);
  x->SetGroupTable(x);  // a table is never its own group
  // Neither table has kind 5, so the search has to pass the link and still come to an end.
  EXPECT_EQ(Raw(*x, 5), "<none>");
  EXPECT_EQ(x->FindEntry(maco::StyleTableCategory::kLut, 1), nullptr);
  // Each table holds a shared pointer to the other, so without this reset neither count would
  // reach zero and both would leak.
  y->SetGroupTable(nullptr);  // break the cycle for the shared pointers
}

TEST(StyleMaterialTableTest, PreparingClearsTheCustomThemeOnChanges) {
  struct Step {
    // The state and the hash go to Prepare; the flag tells whether the custom theme must still be
    // loaded afterwards.
    int32_t state;
    uint64_t hash;
    bool customStaysLoaded;
  } steps[] = {
      {0, 1, false},  // undecided -> default: a change of state
      {0, 2, true},   // the hash of the default theme does not count
      {1, 2, false},  // state change
      {1, 2, true},   // same custom theme
      {1, 3, false},  // another custom theme
  };
  // One table serves all steps, because each step is compared with the state and hash that the
  // step before left behind.
  CZvStyleMaterialTable table;
  for (const Step& step : steps) {
    // Both themes are marked as loaded before each step, so a mark that is gone afterwards was
    // cleared by Prepare.
    table.SetLoaded(maco::kStyleThemeCustom, true);
    table.SetLoaded(maco::kStyleThemeDefault, true);
    table.SetGroupVersion(9);
    table.Prepare(step.state, step.hash);
    EXPECT_EQ(table.IsLoaded(maco::kStyleThemeCustom), step.customStaysLoaded) << step.state << "/" << step.hash;
    // The group version goes with the custom theme: it falls from 9 to 0 just when that theme is
    // dropped. The default theme stays loaded in each step.
    EXPECT_EQ(table.GetGroupVersion(), step.customStaysLoaded ? 9u : 0u);
    EXPECT_TRUE(table.IsLoaded(maco::kStyleThemeDefault));
    EXPECT_EQ(table.GetThemeState(), step.state);
  }
}

TEST(StyleMaterialTableTest, MaterialsOfTheTwoThemes) {
  CZvStyleMaterialTable table;
  EXPECT_FALSE(table.IsLoaded(0));
  // The flag picks the theme: false fills the default one (index 0), true the custom one (index
  // 1). Applying materials also marks that theme as loaded.
  table.ApplyMaterials({Entry(1, "base-1"), Entry(2, "base-2")}, false);
  table.ApplyMaterials({Entry(1, "custom-1")}, true);
  EXPECT_TRUE(table.IsLoaded(0));
  EXPECT_TRUE(table.IsLoaded(1));
  table.Prepare(maco::kStyleThemeDefault, 0);
  // The custom entry for id 1 exists already, but it must not show while the default theme is
  // active.
  EXPECT_EQ(table.FindMaterial(1)->value, "base-1");
  table.Prepare(maco::kStyleThemeCustom, 5);
  // The change of state in Prepare dropped the custom theme, so its materials have to be applied
  // again before the look-up.
  table.ApplyMaterials({Entry(1, "custom-1")}, true);
  EXPECT_EQ(table.FindMaterial(1)->value, "custom-1");
  EXPECT_EQ(table.FindMaterial(2)->value, "base-2");  // the default theme fills in
  EXPECT_EQ(table.FindMaterial(3), nullptr);

  table.SetGroupFileName("group_25");
  const std::string name = table.GetGroupFileName();
  table.SetGroupFileName("other_25");
  EXPECT_EQ(name, "group_25");  // a copy, not a view into the table
}

SmartPtr<maco::StyleRecord> Record(int32_t styleId, int32_t type) {
  SmartPtr<maco::StyleRecord> record = vitrel::MakeSmart<maco::StyleRecord>();
  record->SetId(maco::MakeStyleRecordId(styleId, 0));
  record->SetType(type);
  return record;
}

TEST(StyleManagerTest, RecordSetsReplaceOrMerge) {
  SmartPtr<maco::StyleManager> manager = vitrel::MakeSmart<maco::StyleManager>(42, "m", nullptr, 3);
  EXPECT_EQ(manager->GetId(), 42u);
  EXPECT_EQ(manager->GetVersion(), 3u);
  // a and a2 share one id and differ in type, so comparing pointers shows which of the two the
  // manager kept.
  const SmartPtr<maco::StyleRecord> a = Record(1, 0), b = Record(2, 0), a2 = Record(1, 1), c = Record(3, 0);
  manager->ReplaceRecords(maco::kStyleRecordSetMain, {a, b});
  // The set {a, b} becomes {a2, b, c}: a2 takes the place of a, b stays and c is added.
  manager->MergeRecords(maco::kStyleRecordSetMain, {a2, c});
  auto at = [&](int32_t styleId) {
    // The index is looked up anew on each call, since a replace or merge may move records. An
    // unknown id gives kStyleNoIndex, for which GetRecordAt returns null, so no check is needed in
    // between.
    return manager->GetRecordAt(manager->FindRecordIndex(maco::MakeStyleRecordId(styleId, 0)));
  };
  EXPECT_EQ(at(1), a2.Get());
  EXPECT_EQ(at(2), b.Get());
  EXPECT_EQ(at(3), c.Get());
  // Unlike a merge, a replace drops what is not in the new list, so styles 1 and 3 are gone.
  manager->ReplaceRecords(maco::kStyleRecordSetMain, {b});
  EXPECT_EQ(at(1), nullptr);
  EXPECT_EQ(at(2), b.Get());
  EXPECT_EQ(manager->FindRecordIndex(maco::MakeStyleRecordId(99, 0)), maco::kStyleNoIndex);
  EXPECT_EQ(manager->GetRecordAt(maco::kStyleNoIndex), nullptr);
  // Readers of the default look-up slot see the main set.
  EXPECT_EQ(maco::FindStyleRecord(manager->GetRecordSet(), maco::kStyleRecordSetMain, 2, 0, false, 0), b);
}

TEST(StyleManagerTest, TheStyleTableIsLinkedToTheMaterialGroup) {
  // Declared before the manager, which gets its address, and so destroyed after it.
  CZvStyleMaterialTable material;
  auto group = std::make_shared<maco::StyleGroupTable>();
  const uint8_t bytes[] = {9};
  group->SetRawContents(3, bytes, sizeof(bytes));
  material.SetGroupTable(group);
  SmartPtr<maco::StyleManager> manager = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  // Set before the style table is taken, so that the group is at hand for the link.
  manager->SetMaterialTable(&material);
  manager->TakeStyleTable(std::make_shared<maco::StyleTable>());
  EXPECT_EQ(manager->GetStyleTable()->GetGroupTable(), group);
  // The mask counts only the table's own kinds and stays 0, although kind 3 can be read through
  // the group.
  EXPECT_EQ(manager->GetStyleKindMask(), 0u);
  EXPECT_NE(manager->GetStyleTable()->GetRawContents(3), nullptr);

  maco::StyleStateMap states;
  // The middle value, 2, is the one read back as styleId below.
  states[4].push_back(maco::StyleStateEntry{1, 2, 3});
  manager->TakeStateMap(std::move(states));
  // Must hold before the next line indexes the list.
  ASSERT_EQ(manager->GetStates(4).size(), 1u);
  EXPECT_EQ(manager->GetStates(4)[0].styleId, 2);
  manager->ClearStateMap();
  // A key without states gives an empty list.
  EXPECT_TRUE(manager->GetStates(4).empty());
}

}  // namespace
