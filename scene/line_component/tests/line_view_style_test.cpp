// Line styles read from the map style a view shows: a key's style id and
// sub-id name a line record; its level item gives the width and colour,
// and a stroke a border around the fill.
#include "scene/line_component/line_view_style.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"

namespace veld {
namespace {

struct ItemSpec {
  int16_t minLevel;
  int16_t maxLevel;
  float width;
  float strokeWidth;
  uint32_t fill;
  uint32_t stroke;
  int32_t textureId;
};

vitrel::SmartPtr<maco::StyleRecord> Record(int32_t styleId, int32_t subId, int32_t kind,
                                           const std::vector<ItemSpec>& items) {
  auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetId(maco::MakeStyleRecordId(styleId, subId));
  record->SetType(kind);
  for (const ItemSpec& spec : items) {
    auto item = vitrel::MakeSmart<maco::StyleLevelItem>();
    item->SetLevels(spec.minLevel, spec.maxLevel);
    item->width = spec.width;
    item->strokeWidth = spec.strokeWidth;
    item->fillColor = spec.fill;
    item->strokeColor = spec.stroke;
    item->textureId = spec.textureId;
    record->MergeRecord(item.Get());
  }
  return record;
}

uint64_t Key(int32_t styleId, int32_t subId) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(styleId)) << 32) | static_cast<uint32_t>(subId);
}

TEST(LineViewStyle, KeysNameLineRecordsWhoseLevelItemGivesTheLook) {
  auto style = vitrel::MakeSmart<maco::StyleManager>(1, "day", nullptr, 1);
  style->ReplaceRecords(
      maco::kStyleRecordSetMain,
      {// Two levels' looks: thin and plain at low zoom, wider with a stroke from 15 up.
       Record(7301, 1, kLineStyleFileKind,
              {{3, 14, 4.0f, 0.0f, 0xFF2060E0u, 0, 0}, {15, 22, 10.0f, 3.0f, 0xFFF0C020u, 0xFF804000u, 9}}),
       // The same ids under another record kind (an area).
       Record(7302, 1, 2, {{3, 22, 6.0f, 0.0f, 0xFF00FF00u, 0, 0}}),
       // A level item without a width draws nothing.
       Record(7303, 1, kLineStyleFileKind, {{3, 22, 0.0f, 2.0f, 0xFF00FF00u, 0xFF000000u, 0}})});
  struct Case {
    uint64_t key;
    int32_t level;
    bool found;
    float width;
    uint32_t colour;
    float secondWidth;
    uint32_t secondColour;
    int32_t textureId;
  };
  const Case cases[] = {
      {Key(7301, 1), 12, true, 4.0f, 0xFF2060E0u, 0.0f, 0, 0},
      {Key(7301, 1), 16, true, 10.0f, 0xFFF0C020u, 16.0f, 0xFF804000u, 9},  // 10 + 2 x 3
      {Key(7301, 1), 2, false, 0, 0, 0, 0, 0},                              // no item at level 2
      {Key(7301, 2), 16, false, 0, 0, 0, 0, 0},                             // no record of that sub-id
      {Key(7302, 1), 16, false, 0, 0, 0, 0, 0},                             // not a line record
      {Key(7303, 1), 16, false, 0, 0, 0, 0, 0},                             // no width
      {Key(1, 7301), 16, false, 0, 0, 0, 0, 0},                             // the halves swapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key << std::dec << " at " << c.level);
    LineStyle out;
    out.width = -1.0f;
    ASSERT_EQ(LineStyleOfMapStyle(style.Get(), c.key, c.level, &out), c.found);
    if (!c.found) {
      EXPECT_EQ(out.width, -1.0f) << "left as it was";
      continue;
    }
    EXPECT_EQ(out.kind, kLineStyleRecordKindLine);
    EXPECT_EQ(out.geometryKind, kLineViewStyleGeometryKind);
    EXPECT_FLOAT_EQ(out.width, c.width);
    EXPECT_EQ(out.colour, c.colour);
    EXPECT_FLOAT_EQ(out.secondWidth, c.secondWidth);
    EXPECT_EQ(out.secondColour, c.secondColour);
    EXPECT_EQ(out.textureId, c.textureId);
  }
  LineStyle out;
  EXPECT_FALSE(LineStyleOfMapStyle(nullptr, Key(7301, 1), 16, &out)) << "no style shown";
  EXPECT_FALSE(LineStyleOfMapStyle(style.Get(), Key(7301, 1), 16, nullptr));
  EXPECT_FALSE(FindViewLineStyle(nullptr, Key(7301, 1), 16, &out)) << "no framework";
}

}  // namespace
}  // namespace veld
