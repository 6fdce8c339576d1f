// The lane line texture: the share of each period left clear, the paint
// about v = 0.25 covering the two v values a line without dashes samples
// (0.5 for a constant v, 0 for a segment without repeats), the gap about
// v = 0.75, and the tunables' share for a value that is no share.
#include "map_lane/render/draw/lane_line_texture.h"

#include <gtest/gtest.h>
#include <math.h>

namespace lane {
namespace {

constexpr uint32_t kAlpha = 3;
constexpr uint32_t kRows = kLaneLineTextureRows;

uint8_t AlphaAt(const LaneLineTexels& texels, uint32_t row) { return texels[(row % kRows) * kLaneTexelBytes + kAlpha]; }

TEST(LaneLineTexture, EachPeriodIsPaintAboutAQuarterAndAGapAboutThreeQuarters) {
  struct Case {
    float gapShare;
    uint32_t clearRows;
    // Linear sampling at v = 0 and at v = 0.5 reads paint only.
    bool solidSamplesPaint;
  };
  // 32 rows: a row is clear when its centre lies more than (1 - gap) / 2
  // from v = 0.25, around the period.
  for (const Case& c : {Case{0.45f, 14, true}, Case{0.0f, 0, true}, Case{0.25f, 8, true}, Case{0.5f, 16, false},
                        Case{-0.1f, 14, true}, Case{1.0f, 14, true}, Case{NAN, 14, true}, Case{INFINITY, 14, true}}) {
    SCOPED_TRACE(c.gapShare);
    const LaneLineTexels texels = LaneLinePatternTexels(c.gapShare);
    uint32_t clear = 0;
    for (uint32_t row = 0; row < kRows; ++row) {
      const uint8_t* texel = &texels[row * kLaneTexelBytes];
      // White everywhere: the lane colour comes from the palette.
      EXPECT_EQ(texel[0], 0xFF);
      EXPECT_EQ(texel[1], 0xFF);
      EXPECT_EQ(texel[2], 0xFF);
      ASSERT_TRUE(texel[kAlpha] == 0 || texel[kAlpha] == 0xFF) << row;
      clear += texel[kAlpha] == 0 ? 1 : 0;
      // One paint run and one gap: mirrored about v = 0.25.
      EXPECT_EQ(AlphaAt(texels, row), AlphaAt(texels, kRows + kRows / 2 - 1 - row)) << row;
    }
    EXPECT_EQ(clear, c.clearRows);
    // The rows either side of v = 0.25 are paint, those either side of
    // v = 0.75 clear once there is a gap.
    EXPECT_EQ(AlphaAt(texels, kRows / 4 - 1), 0xFF);
    EXPECT_EQ(AlphaAt(texels, kRows / 4), 0xFF);
    EXPECT_EQ(AlphaAt(texels, kRows * 3 / 4 - 1), c.clearRows > 0 ? 0 : 0xFF);
    EXPECT_EQ(AlphaAt(texels, kRows * 3 / 4), c.clearRows > 0 ? 0 : 0xFF);
    const bool solid = AlphaAt(texels, kRows - 1) == 0xFF && AlphaAt(texels, 0) == 0xFF &&
                       AlphaAt(texels, kRows / 2 - 1) == 0xFF && AlphaAt(texels, kRows / 2) == 0xFF;
    EXPECT_EQ(solid, c.solidSamplesPaint);
  }
}

}  // namespace
}  // namespace lane
