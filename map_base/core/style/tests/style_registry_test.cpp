/*
 * Exercises three holders of style records and render resources. The registry keeps one row per
 * record id with two slots per row, and replaces a whole slot at a time while telling that slot's
 * listeners. The light controller files records by kind and by primitive and finds a style from a
 * kind and a level. The pool record owns a handle and a list of blocks, which it gives up together
 * unless it is pinned. Reference counts show when an old record is really let go.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/renderer_pool_record.h"
#include "map_base/core/style/style_record_registry.h"

namespace {

using maco::StyleRecord;
using maco::StyleRecordRegistry;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// The level range is left empty, so such a record holds no styles until a test widens it.
SmartPtr<StyleRecord> Record(uint64_t id) {
  SmartPtr<StyleRecord> record = MakeSmart<StyleRecord>();
  record->SetId(id);
  return record;
}

TEST(StyleRecordRegistryTest, SetRecordsReplacesOneSlotAndTellsItsListeners) {
  SmartPtr<StyleRecordRegistry> registry = MakeSmart<StyleRecordRegistry>("styles");
  EXPECT_EQ(registry->GetName(), "styles");
  SmartPtr<StyleRecord> a0 = Record(10);
  SmartPtr<StyleRecord> b0 = Record(20);
  SmartPtr<StyleRecord> a1 = Record(10);
  std::vector<std::pair<int32_t, bool>> heard;
  // The callback runs inside SetRecords, so it can capture locals by reference and heard can be
  // checked right after the call.
  registry->AddListener(1, [&](int32_t slot) { heard.push_back({slot, registry->IsSlotValid(slot)}); });

  // The null in the middle is skipped and uses up no row: id 20 gets row 1, not 2.
  StyleRecord* slot0[] = {a0.Get(), nullptr, b0.Get()};
  registry->SetRecords(0, slot0, 3);
  EXPECT_TRUE(heard.empty());  // the listener is slot 1's
  StyleRecord* slot1[] = {a1.Get()};
  registry->SetRecords(1, slot1, 1);
  // The listener runs while the slot is marked not valid.
  EXPECT_EQ(heard, (std::vector<std::pair<int32_t, bool>>{{1, false}}));
  EXPECT_TRUE(registry->IsSlotValid(1));

  int32_t rowA = registry->FindIndex(10);
  int32_t rowB = registry->FindIndex(20);
  EXPECT_EQ(rowA, 0);
  EXPECT_EQ(rowB, 1);
  // Slot 1 brought id 10 again, which joined the existing row, so three records make two rows.
  EXPECT_EQ(registry->GetRowCount(), 2);
  EXPECT_EQ(registry->GetAt(rowA, 0), a0.Get());
  EXPECT_EQ(registry->GetAt(rowA, 1), a1.Get());
  EXPECT_EQ(registry->GetAt(rowB, 1), nullptr);
  EXPECT_EQ(registry->GetById(20, 0), b0.Get());
  EXPECT_EQ(registry->GetRefAt(rowA, 1), a1);
  EXPECT_EQ(registry->GetRefById(10, 0), a0);
  EXPECT_EQ(registry->FindIndex(30), 2147483647);
  // The "not found" index can be passed straight on: it yields null, as does a slot other than 0
  // or 1.
  EXPECT_EQ(registry->GetRefAt(2147483647, 0), nullptr);
  EXPECT_EQ(registry->GetAt(rowA, 2), nullptr);
  EXPECT_EQ(registry->GetAt(rowA, -1), nullptr);

  // Replacing slot 0 drops its old records and keeps slot 1's.
  SmartPtr<StyleRecord> b0new = Record(20);
  StyleRecord* next[] = {b0new.Get()};
  registry->SetRecords(0, next, 1);
  // Row 0 stays in place although its slot 0 is now empty. Row indexes are kept by callers, so a
  // replacement must not renumber them.
  EXPECT_EQ(registry->GetAt(rowA, 0), nullptr);
  EXPECT_EQ(registry->GetAt(rowA, 1), a1.Get());
  EXPECT_EQ(registry->GetAt(rowB, 0), b0new.Get());
  // Just the local pointer is left, which proves that the registry released the replaced record.
  EXPECT_EQ(a0->GetRefCount(), vitrel::kRefCountBias);
  // No records: the slot is emptied; the listeners of slot 1 still run.
  registry->SetRecords(1, nullptr, 0);
  EXPECT_EQ(registry->GetAt(rowA, 1), nullptr);
  EXPECT_EQ(heard.size(), 2u);

  registry->AddRecord(1, a1.Get());
  EXPECT_EQ(registry->GetAt(rowA, 1), a1.Get());
  EXPECT_EQ(heard.size(), 2u);  // no listeners for a single record
}

// Records of a kind are numbered from 0 as they are added, and a null record is answered with -1
// and not stored.
TEST(LightStyleControlerTest, RecordsByKindAndPrimitive) {
  maco::LightStyleControler controler;
  SmartPtr<StyleRecord> first = Record(1);
  first->SetMinLevel(3);
  first->SetMaxLevel(20);
  SmartPtr<vitrel::RefCounted> style = MakeSmart<vitrel::RefCounted>();
  ASSERT_TRUE(first->AddStyle(3, style.Get()));
  SmartPtr<StyleRecord> second = Record(2);
  EXPECT_EQ(controler.AddRecordForKind(7, first.Get()), 0);
  EXPECT_EQ(controler.AddRecordForKind(7, second.Get()), 1);
  EXPECT_EQ(controler.AddRecordForKind(7, nullptr), -1);
  // The answer is the style held at that level, not the record: the first record has one at level
  // 3, the second has none anywhere.
  EXPECT_EQ(controler.FindRecord(7, 3), style);
  EXPECT_EQ(controler.FindRecord(7, 4), nullptr);
  EXPECT_EQ(controler.FindRecord(8, 3), nullptr);
  EXPECT_EQ(controler.FindRecord(7, -1), nullptr);
  // Both primitive ids share one record. The first id needs more than 32 bits, so the keys have to
  // be 64-bit.
  controler.AddRecordForPrimitives({0x100000005ull, 9}, second.Get());
  EXPECT_EQ(controler.GetRecordForPrimitive(9), second);
  EXPECT_EQ(controler.GetRecordsForKind(7).size(), 2u);
  controler.Clear();
  EXPECT_EQ(controler.FindRecord(7, 3), nullptr);
  EXPECT_EQ(controler.GetRecordForPrimitive(9), nullptr);
  EXPECT_TRUE(controler.GetRecordsForKind(7).empty());
  // The kind's slot keeps its last record until the slot is used again, so
  // pointers handed out by the look-ups stay valid; the next record of the
  // kind takes the slot and the old record goes.
  EXPECT_EQ(controler.AddRecordForKind(7, second.Get()), 0);
  EXPECT_EQ(first->GetRefCount(), vitrel::kRefCountBias);
  // The slot now holds the second record, which has no style at level 3.
  EXPECT_EQ(controler.FindRecord(7, 3), nullptr);
}

TEST(RendererPoolRecordTest, PinnedRecordKeepsItsBlocks) {
  SmartPtr<maco::RendererPoolRecord> record = MakeSmart<maco::RendererPoolRecord>(4);
  EXPECT_EQ(record->GetId(), -1);
  EXPECT_EQ(record->GetBlockCount(), 0);
  EXPECT_EQ(record->GetLimit(), 10000);
  EXPECT_EQ(record->GetKind(), 4);
  EXPECT_FALSE(record->IsUsed());
  record->AddBlock(64);
  record->AddBlock(16);
  // A block of size 0 still counts as a block, hence 3 below.
  record->AddBlock(0);
  record->SetHandle(77);

  // While pinned, ReleasePool answers 0 and changes nothing, so the handle is not lost.
  record->SetPinned(1);
  EXPECT_EQ(record->ReleasePool(), 0u);
  EXPECT_EQ(record->GetBlockCount(), 3);
  EXPECT_EQ(record->GetHandle(), 77u);

  record->SetPinned(0);
  // The handle is returned once and then zeroed along with the blocks, so a repeated release
  // yields 0 and the caller cannot free it twice.
  EXPECT_EQ(record->ReleasePool(), 77u);
  EXPECT_EQ(record->GetBlockCount(), 0);
  EXPECT_EQ(record->GetHandle(), 0u);
  EXPECT_EQ(record->ReleasePool(), 0u);
}

TEST(RendererPoolRecordTest, CreateRendererMarksTheRecordUsed) {
  // CreateRenderer needs no more of its type than a constructor that takes the pool record.
  struct FakeRenderer {
    explicit FakeRenderer(maco::RendererPoolRecordBase* pool) : pool(pool) {}
    maco::RendererPoolRecordBase* pool;
  };
  SmartPtr<maco::SecondaryRendererPoolRecord> record = MakeSmart<maco::SecondaryRendererPoolRecord>(2);
  record->SetId(12);
  std::unique_ptr<FakeRenderer> renderer = record->CreateRenderer<FakeRenderer>();
  EXPECT_TRUE(record->IsUsed());
  // The renderer keeps a raw pointer to the record, so the record has to outlive it; here both are
  // locals and the renderer goes first.
  EXPECT_EQ(renderer->pool, record.Get());
  EXPECT_EQ(record->GetId(), 12);
}

}  // namespace
