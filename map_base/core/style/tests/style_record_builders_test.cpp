#include "map_base/core/style/style_record_builders.h"

#include <gtest/gtest.h>
#include <pb_decode.h>
#include <pb_encode.h>

#include <string>
#include <vector>

#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_kinds.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kBuilderPolygonKind = 2;

// One record (styleId 50005, subId 7) with one level over 0..22 that lists
// `colors` as part colours.
std::vector<SmartPtr<maco::StyleRecord>> BuilderRecords(int32_t kind, const std::vector<uint32_t>& colors) {
  MapStyle_StyleLevel level = MapStyle_StyleLevel_init_zero;
  level.has_minLevel = level.has_maxLevel = true;
  level.maxLevel = 22;
  level.fillColor = 0xFF101010u;
  level.partColors_count = static_cast<pb_size_t>(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) level.partColors[i] = colors[i];
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 50005;
  record.has_subId = true;
  record.subId = 7;
  record.levels = &level;
  record.levels_count = 1;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::vector<SmartPtr<maco::StyleRecord>> out;
  maco::BuildContainerRecords(container, kind, nullptr, &out);
  return out;
}

TEST(StyleRecordBuilderTest, BuildingLevelsWithPartColoursBecomePartStyles) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<uint32_t> colors;
    bool part;
  };
  const Case cases[] = {
      {"five colours",
       maco::kStyleKindBuilding,
       {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u},
       true},
      {"two colours, the rest 0", maco::kStyleKindBuilding, {0xFF0000AAu, 0xFF0000BBu}, true},
      {"no colours: a level item", maco::kStyleKindBuilding, {}, false},
      {"a polygon record ignores them", kBuilderPolygonKind, {0xFF000001u}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SmartPtr<maco::StyleRecord>> records = BuilderRecords(c.kind, c.colors);
    ASSERT_EQ(1u, records.size());
    auto* table = dynamic_cast<maco::StyleFileRecord*>(records[0].Get());
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(maco::MakeStyleRecordId(50005, 7), table->GetId());
    maco::StyleItem* item = table->GetRecord(18);
    auto* level = dynamic_cast<maco::StyleLevelItem*>(item);
    ASSERT_NE(nullptr, level) << "every item stays a level item";
    EXPECT_EQ(0xFF101010u, level->fillColor);
    auto* part = dynamic_cast<maco::IndoorPartStyle*>(item);
    EXPECT_EQ(c.part, part != nullptr);
    if (part == nullptr) continue;
    for (int32_t i = 0; i < maco::kStylePartColorCount; ++i) {
      const uint32_t expected = static_cast<size_t>(i) < c.colors.size() ? c.colors[i] : 0u;
      EXPECT_EQ(expected, part->colors[i]) << "colour " << i;
    }
  }
}

// The container bytes of one building record whose level lists `count`
// part colours.
std::string BuilderContainerBytes(pb_size_t count) {
  MapStyle_StyleLevel level = MapStyle_StyleLevel_init_zero;
  level.partColors_count = count;
  for (pb_size_t i = 0; i < count; ++i) level.partColors[i] = 0xFF000000u + i;
  MapStyle_StyleRecord record = MapStyle_StyleRecord_init_zero;
  record.styleId = 3;
  record.levels = &level;
  record.levels_count = 1;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  container.styleRecords = &record;
  container.styleRecords_count = 1;
  std::string bytes(256, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
  if (!pb_encode(&stream, MapStyle_StyleContainer_fields, &container)) return std::string();
  bytes.resize(stream.bytes_written);
  return bytes;
}

TEST(StyleRecordBuilderTest, DecodedPartColoursAreBoundedToFive) {
  const std::string five = BuilderContainerBytes(maco::kStylePartColorCount);
  ASSERT_FALSE(five.empty());
  std::vector<SmartPtr<maco::StyleRecord>> out;
  ASSERT_TRUE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(five.data()), five.size(),
                                           maco::kStyleKindBuilding, nullptr, &out));
  ASSERT_EQ(1u, out.size());
  auto* part = dynamic_cast<maco::IndoorPartStyle*>(static_cast<maco::StyleFileRecord*>(out[0].Get())->GetRecord(10));
  ASSERT_NE(nullptr, part);
  EXPECT_EQ(0xFF000004u, part->colors[4]);

  // A second record whose level lists six colours (tag 12, fixed32, six
  // times): the container no longer decodes and gives no record.
  out.clear();
  std::string inner;
  for (int i = 0; i < 6; ++i) {
    inner.push_back(static_cast<char>((12 << 3) | 5));
    inner.append("\x01\x00\x00\xFF", 4);
  }
  std::string record;
  record.push_back(static_cast<char>(1 << 3));  // styleId 4
  record.push_back(4);
  record.push_back(static_cast<char>((3 << 3) | 2));  // its level
  record.push_back(static_cast<char>(inner.size()));
  record += inner;
  std::string bad = five;
  bad.push_back(static_cast<char>((2 << 3) | 2));  // styleRecords
  bad.push_back(static_cast<char>(record.size()));
  bad += record;
  EXPECT_FALSE(maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(),
                                            maco::kStyleKindBuilding, nullptr, &out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
