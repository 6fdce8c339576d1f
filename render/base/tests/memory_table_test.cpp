// A memory table: rows appended under a prefix keep their kind, and the
// total leaves detail rows (a breakdown of another row) out.
#include "render/base/memory_table.h"

#include "gtest/gtest.h"

namespace vitrel {
namespace {

TEST(MemoryTableTest, AppendPrefixesRowsAndTheTotalLeavesDetailsOut) {
  MemoryTable part;
  part.Add("surface colour", 100);
  part.AddDetail("of which pipeline", 60);
  part.AddEntries("tiles", 7, 16, 0);
  MemoryTable table;
  table.Add("own", 5, 50);
  table.Append(part, "view 1: ");
  ASSERT_EQ(table.Rows().size(), 4u);
  EXPECT_EQ(table.Rows()[1].name, "view 1: surface colour");
  const MemoryRow* tiles = table.Find("view 1: tiles");
  ASSERT_NE(tiles, nullptr);
  EXPECT_TRUE(tiles->has_entries);
  EXPECT_EQ(tiles->entries, 7u);
  EXPECT_EQ(tiles->cap, 16u);
  EXPECT_EQ(table.Find("own")->cap, 50u);
  EXPECT_EQ(table.Total(), 105u);
}

}  // namespace
}  // namespace vitrel
