/*
 * Checks the rules that turn a group's kinds, words and ranges into something drawable, with plain
 * values and no framework or GPU object. The tables cover the day and night choice and the index
 * ranges. Single checks cover vertex ranges, colours, flags and blending.
 */
#include "map_base/models/custom_model_groups.h"

#include <gtest/gtest.h>

#include "map_base/models/model_effect_constants.h"

namespace maco {
namespace {

constexpr uint32_t kGroupsRed = 0xFFFF0000u;
constexpr uint32_t kGroupsBlue = 0xFF0000FFu;
constexpr uint8_t GroupKinds(uint8_t day, uint8_t night) { return static_cast<uint8_t>(day | (night << 4)); }

TEST(CustomModelGroupsTest, DayNightGroupTable) {
  const float style[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  struct Case {
    uint8_t day, night;
    bool is_night, override_on;
    bool drawn;
    GroupColorSource source;
    uint32_t texture;
  };
  // The colour source ignores the override: the third row expects the style colour because night
  // kind 0 has no word of its own. A night colour does not displace a day texture, so kinds 2 and
  // 1 at night still give the day texture id.
  const Case cases[] = {
      // Night kind 0, day kind 1: not drawn at night, drawn by day in its day colour.
      {1, 0, true, false, false, GroupColorSource::kStyleColor, kNoGroupTexture},
      {1, 0, false, false, true, GroupColorSource::kDayWord, kNoGroupTexture},
      // ... unless the colour override is on (then in the style colour).
      {1, 0, true, true, true, GroupColorSource::kStyleColor, kNoGroupTexture},
      // Colour by night.
      {0, 1, true, false, true, GroupColorSource::kNightWord, kNoGroupTexture},
      {0, 1, false, false, false, GroupColorSource::kStyleColor, kNoGroupTexture},
      // Textures: the night word at night when the night kind is a texture,
      // else the day texture.
      {2, 2, true, false, true, GroupColorSource::kNightWord, kGroupsBlue},
      {2, 1, true, false, true, GroupColorSource::kNightWord, kGroupsRed},
      {2, 0, false, false, true, GroupColorSource::kDayWord, kGroupsRed},
      {1, 2, false, false, true, GroupColorSource::kDayWord, kNoGroupTexture},
      {0, 0, false, false, false, GroupColorSource::kStyleColor, kNoGroupTexture},
  };
  for (const Case& c : cases) {
    const uint8_t kinds = GroupKinds(c.day, c.night);
    SCOPED_TRACE(testing::Message() << "day " << int(c.day) << " night " << int(c.night) << " at night " << c.is_night
                                    << " override " << c.override_on);
    EXPECT_EQ(GroupDayKind(kinds), c.day);
    EXPECT_EQ(GroupNightKind(kinds), c.night);
    EXPECT_EQ(LightGroupIsDrawn(kinds, c.is_night, c.override_on), c.drawn);
    EXPECT_EQ(LightGroupColorSource(kinds, c.is_night), c.source);
    // The red and blue words also serve as texture ids here, so the id returned shows which word
    // was chosen: red for day, blue for night.
    EXPECT_EQ(GroupTextureId(kinds, kGroupsRed, kGroupsBlue, c.is_night), c.texture);
  }
  // The words become colours (each byte times 0.00392).
  float out[4];
  LightGroupColor(GroupKinds(1, 1), kGroupsRed, kGroupsBlue, true, style, out);
  EXPECT_NEAR(out[2], 255 * 0.00392f, 1e-6f);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  LightGroupColor(GroupKinds(1, 1), kGroupsRed, kGroupsBlue, false, style, out);
  EXPECT_NEAR(out[0], 255 * 0.00392f, 1e-6f);
  // With neither kind set there is no word to convert, and the style's own 0.2 comes through.
  LightGroupColor(GroupKinds(0, 0), kGroupsRed, kGroupsBlue, false, style, out);
  EXPECT_FLOAT_EQ(out[1], 0.2f);
}

TEST(CustomModelGroupsTest, GroupRangesMustLieInsideTheIndexData) {
  struct Case {
    const char* what;
    uint32_t offset, count, size;
    bool ok;
    uint32_t first, triangles;
  };
  // Offsets and sizes are bytes, counts are indexes. For the second half, byte 6 is index 3, and 3
  // + 3 reaches the 6 indexes that 12 bytes hold. A count of 5 gives 5 / 3 = 1 triangle. Doubling
  // 0x80000000 in 32 bits would give 0 and let the range through.
  const Case cases[] = {
      {"whole data", 0, 6, 12, true, 0, 2},
      {"second half", 6, 3, 12, true, 3, 1},
      {"partial triangle drawn as whole ones", 0, 5, 12, true, 0, 1},
      {"one index past the end", 6, 4, 12, false, 0, 0},
      {"offset past the end", 14, 0, 12, false, 0, 0},
      {"odd byte offset", 3, 3, 12, false, 0, 0},
      {"count that would wrap", 2, 0x80000000u, 12, false, 0, 0},
      {"empty group at the end", 12, 0, 12, true, 6, 0},
  };
  for (const Case& c : cases) {
    GroupTriangles out;
    // The marker 99 shows that a refused range leaves the output untouched.
    out.first_index = 99;
    EXPECT_EQ(GroupTriangleRange(c.offset, c.count, c.size, &out), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(out.first_index, c.first) << c.what;
      EXPECT_EQ(out.triangles, c.triangles) << c.what;
    } else {
      EXPECT_EQ(out.first_index, 99u) << c.what;
    }
  }
  // A vertex takes 32 bytes with texture coordinates and 24 without, so the ranges end at 64 + 128
  // = 192 and 64 + 96 = 160. One byte less is refused.
  EXPECT_TRUE(ObjectVertexRangeFits(64, 4, 64 + 4 * 32, true));
  EXPECT_FALSE(ObjectVertexRangeFits(64, 4, 64 + 4 * 32 - 1, true));
  EXPECT_TRUE(ObjectVertexRangeFits(64, 4, 64 + 4 * 24, false));
  // In 32-bit arithmetic this end would wrap to 0xFFFFFFD8, which is below the size, so the check
  // must not wrap.
  EXPECT_FALSE(ObjectVertexRangeFits(0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu, false));
  EXPECT_EQ(ObjectNormalOffset(64, 4), 64u + 48u);
  EXPECT_EQ(ObjectTexcoordOffset(64, 4), 64u + 96u);
}

TEST(CustomModelGroupsTest, FlagsAndBlendOfTheItems) {
  const uint32_t all = kModelFlagBit4 | kModelFlagBit8 | kModelFlagBit16;
  // Opacity 0.4 makes both light items translucent.
  const bool translucent = IsTranslucentPair(0.4f, 1.0f);
  EXPECT_TRUE(translucent);
  EXPECT_FALSE(IsTranslucentPair(1.0f, 1.0f));
  EXPECT_EQ(LightBlendPreset(translucent), 2);
  EXPECT_EQ(LightBlendPreset(false), 0);
  EXPECT_EQ(LightGroupFlags(all, 0, true, translucent), kModelFlagBit8);
  EXPECT_EQ(LightGroupFlags(0, 0, true, false), kModelFlagBit16);
  // A record flag of 1 keeps bit 16 off even though its state is on.
  EXPECT_EQ(LightGroupFlags(0, 1, true, false), 0u);
  // The textured item with boolean state 226 also loses bits 8 and 16.
  EXPECT_EQ(LightTexturedFlags(all, 0, true, translucent, 0.4f, true), 0u);
  // Without state 226 a translucent textured item loses only bit 4, whereas the group item above
  // loses bit 16 as well.
  EXPECT_EQ(LightTexturedFlags(all, 0, true, translucent, 0.4f, false), kModelFlagBit8 | kModelFlagBit16);
  EXPECT_EQ(LightTexturedFlags(all, 0, false, false, 1.0f, true), all);
  // Plain items: bit 4 for a flagged record, else bit 16 under state 165.
  EXPECT_EQ(PlainCustomFlags(0, 1, true), kModelFlagBit4);
  EXPECT_EQ(PlainCustomFlags(0, 0, true), kModelFlagBit16);
  EXPECT_EQ(PlainCustomFlags(0, 0, false), 0u);

  const float zero[4] = {0, 0, 0, 0};
  // Even a millionth in one channel counts as a difference, so a faint glow is not taken for none.
  const float glow[4] = {0, 0, 1e-6f, 0};
  EXPECT_FALSE(ColorDiffersFromZero(zero));
  EXPECT_TRUE(ColorDiffersFromZero(glow));
}

}  // namespace
}  // namespace maco
