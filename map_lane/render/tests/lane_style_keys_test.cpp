// The style key tables: member indexes by element type (with the ranges
// that only consume counter values), aliases, raise heights and the key
// normalisation of road areas and curb lines.
#include "map_lane/render/lane_style_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_lane/render/lane_tool_values.h"

namespace lane {
namespace {

// Runs the style key functions over literal tables of cases and streams the keys of a failing row
// into the message. The group table is one shared instance that is read for indexes, group
// membership and aliases, while raise heights come from a free function of the raw key. The area
// and curb functions rewrite the struct they are given, or the arrays it points to, so each case
// works on fresh locals that live until the checks are done.
TEST(LaneStyleKeys, GroupIndexes) {
  const LRStyleGroupTable& table = LRStyleGroupTable::Instance();
  struct Case {
    uint32_t mainkey, subkey, type;
    int32_t index;
  };
  // An index of -1 is the answer where the key has no member in that type: 71012/47 has none in
  // type 3 but is member 0 of type 33. Sub key 15 sits in the range that starts at 3, hence 15 - 3
  // = 12.
  const Case cases[] = {
      {71017, 29, 35, 7},  {71012, 50, 35, -1}, {71012, 47, 3, -1}, {71012, 47, 33, 0}, {71013, 49, 37, 5},
      {71012, 15, 9, 12},  // from 3-19; the later 14-15 range only counts
      {71013, 3, 11, 26},  // after 17 + 2 + 3 + 4 of 71012
      {71014, 151, 9, 52}, {71015, 151, 9, 53}, {71017, 25, 9, 64}, {71014, 1, 18, 0},  {71017, 2, 18, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.GroupIndex(c.mainkey, c.subkey, c.type), c.index) << c.mainkey << "/" << c.subkey << " " << c.type;
  }
  EXPECT_TRUE(table.HasGroup(43));
  EXPECT_FALSE(table.HasGroup(3));
}

TEST(LaneStyleKeys, Aliases) {
  const LRStyleGroupTable& table = LRStyleGroupTable::Instance();
  struct Case {
    uint32_t mainkey, subkey, outMain, outSub;
  };
  const Case cases[] = {{71015, 221, 71014, 221}, {71017, 27, 71012, 22}, {71017, 26, 71012, 32},
                        {71017, 31, 71012, 33},   {71012, 5, 71012, 5},   {71013, 220, 71013, 220}};
  for (const Case& c : cases) {
    // ResolveAlias rewrites both arguments, so it gets copies and the case keeps the keys for the
    // message. An alias may change the main key alone (71015/221) or both parts (71017/27 to
    // 71012/22); other keys come back as they were.
    uint32_t mainkey = c.mainkey, subkey = c.subkey;
    table.ResolveAlias(mainkey, subkey);
    EXPECT_EQ(mainkey, c.outMain) << c.mainkey << "/" << c.subkey;
    EXPECT_EQ(subkey, c.outSub) << c.mainkey << "/" << c.subkey;
  }
}

TEST(LaneStyleKeys, RaiseHeights) {
  struct Case {
    uint32_t mainkey, subkey;
    bool firstSwitch;
    float height;
  };
  // Heights belong to the key as given: 71017/26 is an alias of 71012/32, yet it rises 0.35 and
  // not 0.6, so resolving aliases first would change the result. The switch brings both down to 0.
  const Case cases[] = {
      {71013, 17, false, 0.09f},  {71012, 32, false, 0.6f}, {71012, 32, true, 0.0f},   {71015, 152, false, 0.08f},
      {71014, 1002, false, 0.1f}, {71017, 7, false, 0.0f},  {71017, 26, false, 0.35f}, {71017, 26, true, 0.0f},
      {71017, 12, false, 0.05f},  {71016, 3, false, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(LaneRaiseHeight(c.mainkey, c.subkey, c.firstSwitch), c.height) << c.mainkey << "/" << c.subkey;
  }
}

TEST(LaneStyleKeys, AreaKeys) {
  struct Case {
    uint32_t mainkey;
    uint8_t subkey, kind;
    float u, v;
    uint8_t expected;
  };
  // The first two rows close in on the tolerance around 0.1: u = 0.1005 still counts and turns sub
  // key 2 into 0, u = 0.1015 does not. A match on v alone is enough, as in the third row.
  const Case cases[] = {
      {71014, 2, 1, 0.1005f, 0.5f, 0}, {71014, 2, 1, 0.1015f, 0.5f, 2}, {71015, 2, 24, 0.5f, 0.1f, 0},
      {71014, 218, 3, 0.5f, 0.1f, 0},  {71014, 219, 2, 0, 0, 2},        {71014, 219, 1, 0, 0, 219},
      {71014, 222, 1, 0, 0, 218},      {71017, 42, 0, 0, 0, 1},         {71017, 1, 0, 0.3f, 0.0995f, 0},
      {71012, 2, 1, 0.1f, 0.1f, 2},
  };
  for (const Case& c : cases) {
    std::vector<veld::lnds::LaneVec3d> points(3);
    std::vector<veld::lnds::LaneFloat2> uvs(3, {c.u, c.v});
    veld::lnds::LaneRoadArea area{};
    area.mainkey = c.mainkey;
    area.subkey = c.subkey;
    area.kind = c.kind;
    area.geometry = {3, points.data()};
    area.uvCount = 3;
    area.uvs = uvs.data();
    NormalizeAreaKey(area);
    EXPECT_EQ(area.subkey, c.expected) << c.mainkey << "/" << int(c.subkey) << " kind " << int(c.kind);
  }
  // Only the first pointsCnt pairs are tested.
  std::vector<veld::lnds::LaneFloat2> uvs = {{0.1f, 0}, {0.5f, 0}};
  veld::lnds::LaneRoadArea area{};
  area.mainkey = 71014;
  area.subkey = 2;
  area.kind = 1;
  // With a count of 1 the second pair, u = 0.5, must not keep the sub key at 2.
  area.geometry.pointsCnt = 1;
  area.uvCount = 2;
  area.uvs = uvs.data();
  NormalizeAreaKey(area);
  EXPECT_EQ(area.subkey, 0);
}

TEST(LaneStyleKeys, CurbLines) {
  struct Case {
    uint32_t mainkey;
    std::vector<uint8_t> codes;
    uint8_t kind;
    uint32_t outMain;
    std::vector<uint8_t> outCodes;
  };
  // The first code is the one replaced, and the result can depend on its neighbour and on the
  // kind: 228 becomes 23 before another 23, but 5 when it stands alone. Code 230 moves the line to
  // main key 71012 as well.
  const Case cases[] = {
      {71017, {228, 23}, 4, 71017, {23, 23}}, {71017, {228}, 4, 71017, {5}},  {71017, {228, 1}, 9, 71017, {24, 1}},
      {71017, {230}, 1, 71012, {6}},          {71017, {229}, 1, 71017, {24}}, {71017, {5, 22}, 3, 71017, {22, 22}},
      {71017, {5, 22}, 20, 71017, {0, 22}},   {71012, {6}, 20, 71012, {0}},   {71012, {6}, 21, 71012, {6}},
      {71016, {230}, 1, 71016, {230}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> codes = c.codes;
    // The main key travels as values[0], and a replaced key is written back to the same place.
    uint32_t values[] = {c.mainkey, 7};
    veld::lnds::LaneCurbLine curb{};
    curb.kind = c.kind;
    curb.valueCount = 2;
    curb.values = values;
    curb.codeCount = static_cast<uint8_t>(codes.size());
    curb.codes = codes.data();
    NormalizeCurbLine(curb);
    EXPECT_EQ(values[0], c.outMain) << int(c.codes[0]) << " kind " << int(c.kind);
    EXPECT_EQ(codes, c.outCodes) << int(c.codes[0]) << " kind " << int(c.kind);
  }
  // No values: left alone.
  uint8_t code = 230;
  // Without values there is no main key to go by, so 230 must not become 6 as it does under 71017.
  veld::lnds::LaneCurbLine bare{};
  bare.codeCount = 1;
  bare.codes = &code;
  NormalizeCurbLine(bare);
  EXPECT_EQ(code, 230);
}

}  // namespace
}  // namespace lane
