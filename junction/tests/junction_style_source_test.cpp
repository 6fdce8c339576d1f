// The junction's style entries read from the junction records of a map
// style.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "junction/cross_style_source.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"

namespace {

// A style file record (styleId, subId) of `kind` with one item over
// `minLevel`..`maxLevel`.
vitrel::SmartPtr<maco::StyleRecord> Record(int32_t styleId, int32_t subId, int32_t kind, uint32_t fill,
                                           int32_t textureId, int32_t styleRef, int16_t minLevel = 3,
                                           int16_t maxLevel = 22) {
  auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
  // The two codes are joined into one record id here, so the pair a test looks up later has to be
  // the same (styleId, subId) pair given to this helper.
  record->SetId(maco::MakeStyleRecordId(styleId, subId));
  record->SetType(kind);
  auto item = vitrel::MakeSmart<maco::StyleLevelItem>();
  // With the default levels 3 to 22 the item covers level 20, which the first test reads; a case
  // that must miss passes a narrower range.
  item->SetLevels(minLevel, maxLevel);
  item->fillColor = fill;
  item->textureId = textureId;
  item->styleRef = styleRef;
  record->MergeRecord(item.Get());
  return record;
}

// The style manager read by the first test. Its table defines one style, id 41 with image
// "deck.png", and each of its five records sets up one outcome: image found, no image reference,
// wrong kind, level out of range, and a reference to the undefined id 99.
vitrel::SmartPtr<maco::StyleManager> JunctionStyle() {
  auto style = vitrel::MakeSmart<maco::StyleManager>(3, "day", nullptr, 1);
  auto definitions = std::make_shared<maco::StyleTable>();
  maco::StyleTableEntry deck;
  deck.id = 41;
  deck.value = "deck.png";
  definitions->AddEntry(maco::StyleTableCategory::kStyle, deck);
  style->TakeStyleTable(definitions);
  style->ReplaceRecords(maco::kStyleRecordSetMain, {Record(90001, 24, kCrossStyleKind, 0xFF112233u, 7, 41),
                                                    Record(90001, 25, kCrossStyleKind, 0x80445566u, 0, 0),
                                                    // A record of another kind under a junction code.
                                                    Record(90002, 1, 1, 0xFFFFFFFFu, 0, 0),
                                                    // Levels the junction does not show.
                                                    Record(90003, 1, kCrossStyleKind, 0xFFFFFFFFu, 0, 0, 3, 10),
                                                    // A style definition the table lacks.
                                                    Record(90004, 1, kCrossStyleKind, 0xFF000001u, 0, 99)});
  return style;
}

// Checks both the entries that must appear and the records that must be left out. The queried
// pairs include {5, 5}, for which the style has no record at all.
TEST(JunctionStyleSource, EntriesComeFromTheJunctionRecordsAtTheJunctionLevel) {
  vitrel::SmartPtr<maco::StyleManager> style = JunctionStyle();
  vitrel::SmartPtr<CrossStyleTable> table =
      ReadJunctionStyleTable(style.Get(), 20, {{90001, 24}, {90001, 25}, {90002, 1}, {90003, 1}, {90004, 1}, {5, 5}});
  ASSERT_TRUE(table);
  struct Case {
    int32_t classCode, subCode;
    bool found;
    uint32_t argb;
    int32_t value;
    const char* image;
  };
  // The expected value is the record's textureId and the image is found through its styleRef:
  // 90001/24 carries 7 and 41, hence 7 and "deck.png". For 90004/1 the reference 99 resolves to
  // nothing, yet the entry stays with its colour and an empty image.
  const Case cases[] = {
      {90001, 24, true, 0xFF112233u, 7, "deck.png"},
      {90001, 25, true, 0x80445566u, 0, ""},
      {90002, 1, false, 0, 0, ""},  // not a junction record
      {90003, 1, false, 0, 0, ""},  // no item at level 20
      {90004, 1, true, 0xFF000001u, 0, ""},
      {5, 5, false, 0, 0, ""},  // no record
  };
  for (const Case& c : cases) {
    const CrossStyleEntry* entry = FindJunctionStyleEntry(table.Get(), c.classCode, c.subCode);
    ASSERT_EQ(entry != nullptr, c.found) << c.classCode << "/" << c.subCode;
    // The assertion above has already matched presence with the case, so a null entry here is an
    // expected absence and has no fields to compare.
    if (entry == nullptr) continue;
    EXPECT_EQ(entry->argb, c.argb) << c.classCode << "/" << c.subCode;
    EXPECT_EQ(entry->value, c.value) << c.classCode << "/" << c.subCode;
    EXPECT_EQ(entry->image, c.image) << c.classCode << "/" << c.subCode;
  }
  // Six pairs are asked for and three become entries: 90001/24, 90001/25 and 90004/1. The size
  // shows that the misses leave no blank entries behind.
  EXPECT_EQ(table->Size(), 3u);
  // Without a style manager the result is a null table, not an empty one.
  EXPECT_FALSE(ReadJunctionStyleTable(nullptr, 20, {{90001, 24}}));
}

// The last two arguments of each item are its code pair. Null items and null lists are passed in
// between to show that they are skipped.
TEST(JunctionStyleSource, CodesAreTakenOnceInFirstSeenOrder) {
  CrossRoadsMeshBuilder builder;
  const std::vector<vitrel::Vector3f> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<vitrel::Vector2f> uvs;
  const std::vector<uint32_t> indexes = {0, 1, 2};
  CrossMeshItemList a = {builder.CreateIndexedItem(points, uvs, indexes, 2, 1),
                         builder.CreateIndexedItem(points, uvs, indexes, 1, 9), nullptr};
  CrossMeshItemList b = {builder.CreateIndexedItem(points, uvs, indexes, 2, 1),
                         builder.CreateIndexedItem(points, uvs, indexes, 1, 8)};
  // A failed creation would also be a null item and be skipped silently, so the four real items
  // are checked first.
  ASSERT_TRUE(a[0] && a[1] && b[0] && b[1]);
  // {1, 9} stands before {1, 8}, and {2, 1} before both, so a sorted result would fail. The second
  // {2, 1}, from list b, adds nothing.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{2, 1}, {1, 9}, {1, 8}};
  EXPECT_EQ(JunctionStyleCodes({&a, nullptr, &b}), expected);
  // The cards' codes follow the items', each once.
  const std::vector<std::pair<int32_t, int32_t>> withCards = {{2, 1}, {1, 9}, {1, 8}, {91001, 3}};
  // {1, 9} is already known from the items and {91001, 3} is given twice, so the cards add a
  // single pair.
  EXPECT_EQ(JunctionStyleCodes({&a, nullptr, &b}, {{1, 9}, {91001, 3}, {91001, 3}}), withCards);
}

}  // namespace
