/*
 * Checks the fog record look-up and mixing on hand-built records, without a layout or a graphics
 * context. The look-up reports through its result whether a record applies at the zoom and fills
 * the caller's record. Between two ranges the numeric fields are interpolated, while the texture
 * id or height switch comes from the later record. Mixing blends two full records by a weight.
 */
#include "map_base/sky/sky_fog_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using maco::FullFogRecord;
using maco::SimpleFogRecord;

SimpleFogRecord Simple(float factor, float opacity, int32_t texture, float start, float end) {
  SimpleFogRecord r;
  r.distanceFactor = factor;
  r.opacity = opacity;
  r.textureId = texture;
  r.zoomStart = start;
  r.zoomEnd = end;
  return r;
}

TEST(SkyFogRecordsTest, SimpleRecordsByZoom) {
  // Out of order on purpose: the look-up sorts by zoom range.
  const std::vector<SimpleFogRecord> records = {Simple(0.6f, 0.8f, 7, 11.0f, 15.0f),
                                                Simple(0.2f, 0.4f, 5, 4.0f, 10.0f)};
  struct Case {
    float zoom;
    bool found;
    float factor;
    float opacity;
    int32_t texture;
  };
  // Both ends of a range belong to it: 4.0 and 10.0 give the first range's values unmixed. At
  // 10.25, a quarter of the way from 10 to 11, the factor is 0.2 + 0.25 x 0.4 = 0.3.
  const Case cases[] = {
      {3.9f, false, 0, 0, 0},        {15.1f, false, 0, 0, 0},      {4.0f, true, 0.2f, 0.4f, 5},
      {10.0f, true, 0.2f, 0.4f, 5},  {12.0f, true, 0.6f, 0.8f, 7}, {10.5f, true, 0.4f, 0.6f, 7},
      {10.25f, true, 0.3f, 0.5f, 7},
  };
  for (const Case& c : cases) {
    SimpleFogRecord out;
    ASSERT_EQ(maco::LookupFogRecord(records, c.zoom, &out), c.found) << c.zoom;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(out.distanceFactor, c.factor) << c.zoom;
    EXPECT_FLOAT_EQ(out.opacity, c.opacity) << c.zoom;
    EXPECT_EQ(out.textureId, c.texture) << c.zoom;
  }
  // A gap wider than one level between the records finds nothing inside it.
  const std::vector<SimpleFogRecord> wide = {Simple(0.2f, 0.4f, 5, 4.0f, 8.0f), Simple(0.6f, 0.8f, 7, 11.0f, 15.0f)};
  SimpleFogRecord out;
  EXPECT_FALSE(maco::LookupFogRecord(wide, 10.0f, &out));
  // Zoom 8.5 lies half a level past the end 8 and is found although the gap spans three levels;
  // 10.0, two levels past that end, is not.
  EXPECT_TRUE(maco::LookupFogRecord(wide, 8.5f, &out));
  EXPECT_FALSE(maco::LookupFogRecord(std::vector<SimpleFogRecord>(), 10.0f, &out));
}

TEST(SkyFogRecordsTest, AFullRecordInAGapKeepsThePitchRangeItStartedFrom) {
  FullFogRecord low;
  low.minLevel = 4.0f;
  low.maxLevel = 10.0f;
  low.minPitch = 30.0f;
  low.maxPitch = 60.0f;
  low.depthBegin = 100.0f;
  low.heightEnable = 0;
  // Both records carry the pitch range 30 to 60, so a result of 0 to 90 can only come from the
  // caller's record.
  FullFogRecord high = low;
  high.minLevel = 11.0f;
  high.maxLevel = 18.0f;
  high.depthBegin = 300.0f;
  high.fogColor[0] = 0.9f;
  high.heightEnable = 1;
  const std::vector<FullFogRecord> records = {low, high};

  FullFogRecord out;  // starts from the defaults
  ASSERT_TRUE(maco::LookupFogRecord(records, 10.5f, &out));
  EXPECT_FLOAT_EQ(out.depthBegin, 200.0f);
  // Red is left at its default of 0.5 in the lower record, so halfway to 0.9 gives 0.7.
  EXPECT_FLOAT_EQ(out.fogColor[0], 0.7f);
  EXPECT_EQ(out.heightEnable, 1);
  EXPECT_FLOAT_EQ(out.minPitch, 0.0f);
  EXPECT_FLOAT_EQ(out.maxPitch, 90.0f);

  // A record that holds the zoom replaces everything, pitch range included.
  FullFogRecord inside;
  ASSERT_TRUE(maco::LookupFogRecord(records, 5.0f, &inside));
  EXPECT_FLOAT_EQ(inside.minPitch, 30.0f);
  EXPECT_FLOAT_EQ(inside.depthBegin, 100.0f);
}

TEST(SkyFogRecordsTest, MixingTakesTheSwitchesOfTheTarget) {
  // Both records start from the defaults, and the expected values depend on them: depthEnd goes
  // from 1 to 3 and gives 2, heightMax from 10 to 30 gives 20.
  FullFogRecord a;
  FullFogRecord b;
  b.fogColor[1] = 1.0f;
  b.fogColor[3] = 0.0f;
  b.sunColor[3] = 0.0f;
  b.depthEnd = 3.0f;
  b.heightMax = 30.0f;
  b.depthEnable = 0;
  b.transmitEnable = 1;
  b.minPitch = 45.0f;
  const FullFogRecord mixed = maco::MixFogRecords(a, b, 0.5f);
  EXPECT_FLOAT_EQ(mixed.fogColor[1], 0.8f);
  EXPECT_FLOAT_EQ(mixed.fogColor[3], 1.0f);  // not mixed
  // Unlike the fog colour's fourth component, the sun colour's is mixed: halfway from 1 to 0.
  EXPECT_FLOAT_EQ(mixed.sunColor[3], 0.5f);
  EXPECT_FLOAT_EQ(mixed.depthEnd, 2.0f);
  EXPECT_FLOAT_EQ(mixed.heightMax, 20.0f);
  EXPECT_EQ(mixed.depthEnable, 0);
  EXPECT_EQ(mixed.transmitEnable, 1);
  EXPECT_FLOAT_EQ(mixed.minPitch, 0.0f);  // a's
}

}  // namespace
