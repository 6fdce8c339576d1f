/*
 * Pins down how style data is stored and looked up by key, by level and by mode. An indexed table
 * gives keys stable rows, records hold styles per level, and record tables merge items whose level
 * ranges may overlap. Two fakes, a loader and a source, write down what the merged items ask for,
 * so the resource tests can compare the calls as well as the results. Reference counts are read
 * directly to prove who holds an object. A last group checks how line kinds map to render classes.
 */
#include "map_base/core/style/style_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/style/indexed_table.h"
#include "map_base/core/style/style_kinds.h"

namespace {

using maco::StyleItem;
using maco::StyleRecord;
using maco::StyleRecordTable;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Has no content of its own: the tests compare its address and read its reference count, nothing
// else.
class Token : public vitrel::RefCounted {};

// Rows are numbered in insertion order, and 2147483647 stands for "no row" both from Insert and
// from FindIndex. Callers may keep an index, so invalidating a row must not shift or reuse it for
// another key.
TEST(IndexedTableTest, InsertFindAndRevival) {
  maco::IndexedTable<int32_t, int32_t> table;
  EXPECT_EQ(table.Insert(7, 70, false), 0);
  EXPECT_EQ(table.Insert(8, 80, false), 1);
  // A valid key again without overwrite is refused and keeps its value.
  EXPECT_EQ(table.Insert(7, 71, false), 2147483647);
  EXPECT_EQ(*table.Find(7), 70);
  // With overwrite set, a valid key takes the new value in place and answers its existing row 0,
  // not a new one.
  EXPECT_EQ(table.Insert(7, 72, true), 0);
  EXPECT_EQ(*table.Find(7), 72);

  // Invalidation hides the row from look-ups by key and by index, yet row 1 stays reserved for key
  // 8.
  ASSERT_TRUE(table.Invalidate(8));
  EXPECT_EQ(table.Find(8), nullptr);
  EXPECT_EQ(table.FindIndex(8), 2147483647);
  EXPECT_EQ(table.At(1), nullptr);
  // A row that is not valid comes back at its old index.
  EXPECT_EQ(table.Insert(8, 81, false), 1);
  EXPECT_EQ(*table.At(1), 81);
  // Reviving key 8 added no third row, so index 2 is still past the end.
  EXPECT_EQ(table.At(2), nullptr);
  EXPECT_EQ(table.At(-1), nullptr);
  EXPECT_EQ(table.FindIndex(99), 2147483647);
  EXPECT_FALSE(table.Invalidate(99));
}

// A level must lie within the minimum and maximum, both inclusive, and must be free; AddStyle
// reports a refusal by returning false and GetStyle answers null.
TEST(StyleRecordTest, LevelRangeGovernsAddAndGet) {
  SmartPtr<StyleRecord> record = MakeSmart<StyleRecord>();
  EXPECT_EQ(record->GetId(), 0x00000000FFFFFFFFull);
  EXPECT_EQ(record->GetType(), static_cast<int32_t>(0xEFEFEFEFu));
  SmartPtr<Token> s = MakeSmart<Token>();
  SmartPtr<Token> t = MakeSmart<Token>();
  // The initial range (20 to 3) is empty.
  EXPECT_FALSE(record->AddStyle(3, s.Get()));
  record->SetMinLevel(3);
  record->SetMaxLevel(20);
  EXPECT_TRUE(record->AddStyle(3, s.Get()));
  // Level 3 is taken by s, and a second style does not replace it.
  EXPECT_FALSE(record->AddStyle(3, t.Get()));
  EXPECT_FALSE(record->AddStyle(21, t.Get()));
  EXPECT_EQ(record->GetStyle(3), s.Get());
  // Level 4 is inside the range but was never filled; a plain record does not borrow the style of
  // level 3.
  EXPECT_EQ(record->GetStyle(4), nullptr);
  EXPECT_EQ(record->GetStyle(2), nullptr);
  // The record holds its own reference.
  EXPECT_EQ(s->GetRefCount(), vitrel::kRefCountBias + 1);
  // A count equal to kRefCountBias means one holder, here the local s. The record adds one, and
  // dropping its last pointer must give that one back.
  record = nullptr;
  EXPECT_EQ(s->GetRefCount(), vitrel::kRefCountBias);
}

// Unlike the plain record, one stored style answers for each level in the range: added at 3, it is
// returned at 12 and 20. The range still applies, so 2 and 21 give null.
TEST(StyleRecordTest, UniformRecordAnswersItsStyleAcrossTheRange) {
  SmartPtr<maco::UniformStyleRecord> record = MakeSmart<maco::UniformStyleRecord>();
  record->SetMinLevel(3);
  record->SetMaxLevel(20);
  EXPECT_EQ(record->GetStyle(12), nullptr);  // nothing stored yet
  SmartPtr<Token> s = MakeSmart<Token>();
  ASSERT_TRUE(record->AddStyle(3, s.Get()));
  EXPECT_EQ(record->GetStyle(12), s.Get());
  EXPECT_EQ(record->GetStyle(20), s.Get());
  EXPECT_EQ(record->GetStyle(21), nullptr);
  EXPECT_EQ(record->GetStyle(2), nullptr);
}

SmartPtr<StyleItem> Item(int16_t low, int16_t high) { return MakeSmart<StyleItem>(low, high); }

// Merge order decides overlaps. The items cover 5 to 10 and 8 to 12; levels 8 to 10 stay with the
// first, so the second gets just 11 and 12.
TEST(StyleRecordTableTest, FirstMergedItemWinsEachLevel) {
  SmartPtr<StyleRecordTable> table = MakeSmart<StyleRecordTable>(42);
  EXPECT_EQ(table->GetValue(), 42);
  SmartPtr<StyleItem> first = Item(5, 10);
  SmartPtr<StyleItem> second = Item(8, 12);
  table->MergeRecord(first.Get());
  table->MergeRecord(second.Get());
  // Merging null is a no-op: the count below stays at 2.
  table->MergeRecord(nullptr);
  // The table has levels 0 to 22, so this walks its whole width, including the levels that no item
  // covers.
  for (int32_t level = 0; level <= 22; ++level) {
    StyleItem* expected = level >= 5 && level <= 10 ? first.Get() : level >= 11 && level <= 12 ? second.Get() : nullptr;
    EXPECT_EQ(table->GetRecord(level), expected) << "level " << level;
  }
  // The table's range is the union of the merged items' ranges: the lowest minimum, 5, and the
  // highest maximum, 12.
  EXPECT_EQ(table->GetMinLevel(), 5);
  EXPECT_EQ(table->GetMaxLevel(), 12);
  EXPECT_EQ(table->GetRecordCount(), 2);
  EXPECT_EQ(table->GetRecordList(0), first.Get());
  EXPECT_EQ(table->GetRecordList(1), second.Get());
  // An index past the list or below zero gives null, so callers may probe without checking the
  // count first.
  EXPECT_EQ(table->GetRecordList(5), nullptr);
  EXPECT_EQ(table->GetRecordList(-1), nullptr);
}

// Each mode and sub-mode pair has its own items. With fallback on, mode 0 fills in where the pair
// has no items or where its items do not cover the level.
TEST(StyleRecordTableTest, ModeFallbackToModeZero) {
  SmartPtr<StyleRecordTable> table = MakeSmart<StyleRecordTable>();
  SmartPtr<StyleItem> base = Item(3, 20);
  SmartPtr<StyleItem> night = Item(3, 9);
  table->MergeRecordForMode(base.Get(), 0, 0);
  table->MergeRecordForMode(night.Get(), 2, 1);

  struct Case {
    int32_t mode;
    uint8_t subMode;
    bool fallBack;
    int32_t level;
    StyleItem* expected;
    int32_t count;
  };
  // The count belongs to the list that is chosen, not to the level asked for: (2, 1) without
  // fallback counts 1 even at level 15, where the record is null.
  const Case cases[] = {
      {2, 0, true, 7, base.Get(), 1},   // nothing for (2, 0): mode 0 answers
      {2, 0, false, 7, nullptr, 0},     // no fallback
      {2, 1, true, 7, night.Get(), 1},  // the sub-mode has its own item
      {2, 1, true, 15, base.Get(), 1},  // outside the item's levels: mode 0
      {2, 1, false, 15, nullptr, 1},   {0, 0, true, 15, base.Get(), 1}, {3, 0, true, 23, nullptr, 1},  // past the table
  };
  for (const Case& c : cases) {
    // The same table is switched from case to case without merging again, so SetMode must leave no
    // trace of the mode before it.
    table->SetMode(c.mode, c.subMode, c.fallBack);
    EXPECT_EQ(table->GetRecord(c.level), c.expected) << c.mode << "/" << int(c.subMode) << " level " << c.level;
    EXPECT_EQ(table->GetRecordCount(), c.count) << c.mode << "/" << int(c.subMode);
  }
  table->SetMode(2, 0, true);
  // Fallback applies to the record list too, while GetMode below still reports the mode that was
  // set, not mode 0.
  EXPECT_EQ(table->GetRecordList(0), base.Get());
  EXPECT_EQ(table->GetMode(), 2);
  EXPECT_TRUE(table->GetFallBack());
}

TEST(StyleRecordTableTest, LevelRangesOutsideTheTableAreClamped) {
  SmartPtr<StyleRecordTable> table = MakeSmart<StyleRecordTable>();
  SmartPtr<StyleItem> wide = Item(-5, 40);
  SmartPtr<StyleItem> beyond = Item(30, 40);
  SmartPtr<StyleItem> below = Item(-9, -2);
  table->MergeRecord(beyond.Get());
  table->MergeRecord(below.Get());
  // The wide item is merged last on purpose. Had 30 to 40 been squeezed onto level 22, or -9 to -2
  // onto level 0, an earlier item would hold that level and the wide one would not answer there.
  table->MergeRecord(wide.Get());
  // The items outside 0..22 are listed but answer no level; the wide one
  // answers every level of the table.
  EXPECT_EQ(table->GetRecordCount(), 3);
  EXPECT_EQ(table->GetRecord(0), wide.Get());
  EXPECT_EQ(table->GetRecord(22), wide.Get());
  EXPECT_EQ(table->GetRecord(-1), nullptr);
}

// ClearData raises the cleared flag, and storing a blob or a list lowers it. Blobs and lists are
// both first-come: a second write for the same mode and sub-mode is ignored.
TEST(StyleRecordTableTest, ModeDataAndTheClearedFlag) {
  SmartPtr<StyleRecordTable> table = MakeSmart<StyleRecordTable>();
  table->ClearData();
  EXPECT_TRUE(table->IsCleared());
  const uint8_t blob[] = {1, 2, 3};
  table->SetModeBlob(blob, 0, 1, 0);  // empty: nothing, the flag stays
  EXPECT_TRUE(table->IsCleared());
  table->SetModeBlob(blob, sizeof(blob), 1, 0);
  EXPECT_FALSE(table->IsCleared());
  const uint8_t other[] = {9};
  // If this replaced the entry, the length read below would be 1 instead of 3.
  table->SetModeBlob(other, sizeof(other), 1, 0);  // an existing entry stays
  size_t length = 0;
  const uint8_t* stored = table->GetModeBlob(1, 0, &length);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(stored[2], 3);
  EXPECT_NE(stored, blob);  // a copy

  // Raises the flag again, so that the next check shows AddModeList lowering it by itself.
  table->ClearData();
  table->AddModeList({4, 5}, 1, 2);
  EXPECT_FALSE(table->IsCleared());
  table->AddModeList({6}, 1, 2);  // kept: the first list stays
  ASSERT_NE(table->GetModeList(1, 2), nullptr);
  EXPECT_EQ(*table->GetModeList(1, 2), (std::vector<int32_t>{4, 5}));
  table->ClearData();
  EXPECT_EQ(table->GetModeList(1, 2), nullptr);
  EXPECT_EQ(table->GetModeBlob(1, 0, &length), nullptr);
  // A miss also resets the length, which still held 3 from the earlier read.
  EXPECT_EQ(length, 0u);

  // Mode values default to 0, so a reader cannot tell an unset value from a stored 0.
  EXPECT_EQ(table->GetModeValue(3, 1), 0);
  table->SetModeValue(3, 1, 17);
  EXPECT_EQ(table->GetModeValue(3, 1), 17);
  EXPECT_EQ(table->GetModeValue(3, 0), 0);
  // The sub-mode sits above the low sixteen bits, which hold the mode: (3, 1) gives 0x10003. Mode
  // -1 is cut to 0xFFFF, so its sign bits do not spill into the sub-mode.
  EXPECT_EQ(maco::MakeStyleModeKey(3, 1), 0x10003u);
  EXPECT_EQ(maco::MakeStyleModeKey(-1, 2), 0x2FFFFu);
}

class RecordingLoader : public maco::StyleResourceLoader {
 public:
  // Hands back a new object for each request; the item has to keep it, or the second pass would
  // ask again.
  SmartPtr<vitrel::RefCounted> Request(StyleItem* item, int32_t id) override {
    requests.push_back({item, id});
    return MakeSmart<Token>();
  }
  std::vector<std::pair<StyleItem*, int32_t>> requests;
};

class MapSource : public maco::StyleResourceSource {
 public:
  // Only id 5 has a resource. The id is noted before the answer, so misses are visible too.
  SmartPtr<vitrel::RefCounted> GetResource(int32_t id) override {
    asked.push_back(id);
    return id == 5 ? resource : nullptr;
  }
  SmartPtr<Token> resource = MakeSmart<Token>();
  std::vector<int32_t> asked;
};

// The two items sit under different modes, and no mode is selected, to show that both passes walk
// the merged items of all modes and not just the current one.
TEST(StyleRecordTableTest, ResourcePassesReachEveryMergedItem) {
  SmartPtr<StyleRecordTable> table = MakeSmart<StyleRecordTable>();
  SmartPtr<maco::TexturedStyleItem> textured = MakeSmart<maco::TexturedStyleItem>();
  textured->SetTextureId(0, 11);
  textured->SetTextureId(2, 13);
  textured->SetTextureId(5, 99);  // no such slot
  textured->SetResourceId(5);
  SmartPtr<StyleItem> plain = Item(3, 20);
  table->MergeRecordForMode(textured.Get(), 0, 0);
  table->MergeRecordForMode(plain.Get(), 1, 0);

  RecordingLoader loader;
  table->PrepareResources(&loader);
  // The textured item asks for its own resource (-1) and for slots 0 and 2.
  std::vector<std::pair<StyleItem*, int32_t>> expected = {
      {textured.Get(), -1}, {textured.Get(), 11}, {textured.Get(), 13}};
  // Order matters in this comparison: the item's own resource first, then its slots in ascending
  // order. Slot 1 has no id and 99 was refused, so neither appears.
  EXPECT_EQ(loader.requests, expected);
  EXPECT_TRUE(textured->IsPrepared());
  EXPECT_NE(textured->GetTexture(0).texture, nullptr);
  EXPECT_EQ(textured->GetTexture(1).texture, nullptr);
  EXPECT_EQ(textured->GetTexture(2).id, 13);
  EXPECT_EQ(textured->GetTexture(3).id, 0);
  EXPECT_EQ(textured->GetTexture(3).texture, nullptr);
  // A second pass asks for nothing held already.
  loader.requests.clear();
  table->PrepareResources(&loader);
  EXPECT_TRUE(loader.requests.empty());

  MapSource source;
  table->BindResources(&source);
  EXPECT_EQ(source.asked, std::vector<int32_t>{5});  // the plain item's -1 is not asked
  EXPECT_EQ(textured->GetResource(), source.resource.Get());
  EXPECT_EQ(plain->GetResource(), nullptr);
}

// Here the caller supplies the texture objects, so nothing is left for a loader to fetch.
TEST(StyleRecordTableTest, TripleRefItemKeepsItsTextures) {
  SmartPtr<Token> texture = MakeSmart<Token>();
  {
    SmartPtr<maco::TripleRefStyleItem> item = MakeSmart<maco::TripleRefStyleItem>();
    item->SetTexture(1, 21, texture.Get());
    item->SetTexture(3, 23, texture.Get());  // no such slot
    EXPECT_EQ(item->GetTexture(1).id, 21);
    EXPECT_EQ(item->GetTexture(1).texture, texture.Get());
    // Two SetTexture calls but one extra reference: the call for slot 3 must not take one.
    EXPECT_EQ(texture->GetRefCount(), vitrel::kRefCountBias + 1);
    RecordingLoader loader;
    item->Prepare(&loader);  // the base preparation: nothing
    EXPECT_TRUE(loader.requests.empty());
  }
  EXPECT_EQ(texture->GetRefCount(), vitrel::kRefCountBias);
}

}  // namespace

namespace {

// The tests are made in order, so the first match wins: kind 1 alone is thin, but with sub-kind 17
// it is road. A sub-kind can also decide by itself, as (0, 22) gives plain.
TEST(ClassifyLineKind, KindsAndSubKindsGiveTheirRenderClassInOrder) {
  struct Case {
    int32_t kind, sub_kind, expected;
  };
  const Case cases[] = {
      {19, 0, maco::kLineRenderClassTextured}, {21, 3, maco::kLineRenderClassTextured},
      {3, 0, maco::kLineRenderClassRoad},      {9, 0, maco::kLineRenderClassRoad},
      {1, 17, maco::kLineRenderClassRoad},  // a road-like sub-kind comes before the thin kind
      {1, 0, maco::kLineRenderClassThin},      {1, 7, maco::kLineRenderClassThin},
      {2, 0, maco::kLineRenderClassPlain},     {0, 22, maco::kLineRenderClassPlain},
      {6, 0, maco::kLineRenderClassNone},      {0, 0, maco::kLineRenderClassNone},
      {23, 2, maco::kLineRenderClassNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(maco::ClassifyLineKind(c.kind, c.sub_kind), c.expected) << c.kind << "/" << c.sub_kind;
  static_assert(maco::ClassifyLineKind(20, 0) == maco::kLineRenderClassTextured, "usable at compile time");
}

}  // namespace
