/*
 * Checks the data-level look-ups against tables of its own, so a change to a level table has to be
 * made here as well. Zooms map to request and style levels, stored levels step down to their
 * previous ones, and the zoom range of a level is checked back against the request look-up. The
 * last tests cover the scale of a zoom and the level of a scale. In the data-level look-ups -1
 * means that there is no level.
 */
#include "map_base/core/keys/data_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The request levels of each data type as zoom ranges: zooms [from, to] are
// served by `level`; every zoom of 0..40 that no row names answers -1.
struct Range {
  uint32_t from, to;
  int32_t level;
};
struct TypeRanges {
  std::vector<uint32_t> types;
  std::vector<Range> ranges;
};

// Groups the types that share one set of ranges. Gaps are part of the expectation: types 1 and 2
// have no row for zoom 0 or for zooms from 23 up, so those must answer -1.
std::vector<TypeRanges> RequestRanges() {
  const std::vector<Range> standard = {{1, 5, 3}, {6, 7, 6}, {8, 9, 8}, {10, 12, 10}, {13, 14, 12}, {15, 22, 14}};
  const std::vector<Range> poi = {{1, 5, 3}, {6, 7, 6}, {8, 9, 8}, {10, 12, 10}, {13, 14, 12}, {15, 22, 15}};
  std::vector<Range> generic;
  std::vector<Range> type7;
  std::vector<Range> detail;
  std::vector<Range> satellite;
  // These sets need a row per zoom. Satellite runs one level ahead of the zoom until it stops at
  // 19: zoom 0 gives 1, zoom 18 and above give 19. The detail set follows the zoom up to 11, then
  // jumps to 21.
  for (uint32_t z = 0; z <= 40; ++z) {
    generic.push_back({z, z, static_cast<int32_t>(std::min(z, 18u))});
    type7.push_back({z, z, static_cast<int32_t>(std::min(z, 19u))});
    detail.push_back({z, z, z <= 11 ? static_cast<int32_t>(z) : 21});
    satellite.push_back({z, z, static_cast<int32_t>(std::min(z + 1, 19u))});
  }
  return {
      {{0}, generic},
      {{1, 41, 2, 40, 5}, standard},
      {{3, 19}, poi},
      {{4}, satellite},
      {{7}, type7},
      {{8, 45, 46}, detail},
      {{9}, {{0, 40, 2}}},
      {{10}, {{0, 40, 15}}},
      {{11},
       {{1, 3, 3},
        {4, 4, 4},
        {5, 5, 5},
        {6, 6, 6},
        {7, 7, 7},
        {8, 8, 8},
        {9, 9, 9},
        {10, 10, 10},
        {11, 12, 11},
        {13, 14, 13},
        {15, 22, 15}}},
      {{12, 13, 14, 15, 17, 56}, {{15, 40, 15}}},
      {{36}, {{3, 4, 3}, {5, 6, 6}, {7, 7, 7}, {8, 8, 8}, {9, 9, 9}}},
      {{38}, {{10, 12, 10}, {13, 14, 12}, {15, 22, 14}}},
      {{6, 16, 18, 20, 24, 25, 27, 28, 34, 35, 39, 57, 63, 64, 1000}, {}},
  };
}

TEST(DataLevel, RequestLevelsFollowTheZoomRanges) {
  for (const TypeRanges& t : RequestRanges()) {
    for (uint32_t type : t.types) {
      for (uint32_t zoom = 0; zoom <= 40; ++zoom) {
        int32_t expected = -1;
        for (const Range& r : t.ranges) {
          if (zoom >= r.from && zoom <= r.to) expected = r.level;
        }
        EXPECT_EQ(maco::GetDataLevel(type, zoom), expected) << "type " << type << " zoom " << zoom;
      }
    }
  }
  // The examples, and zooms far beyond every table.
  EXPECT_EQ(maco::GetDataLevel(2, 11), 10);
  EXPECT_EQ(maco::GetDataLevel(0, 30), 18);
  EXPECT_EQ(maco::GetDataLevel(4, 0), 1);
  EXPECT_EQ(maco::GetDataLevel(8, 12), 21);
  EXPECT_EQ(maco::GetDataLevel(36, 10), -1);
  // In 32 bits zoom + 1 would wrap to 0 here, so this holds only if the zoom is limited before one
  // is added.
  EXPECT_EQ(maco::GetDataLevel(4, UINT32_MAX), 19);
  EXPECT_EQ(maco::GetDataLevel(0, UINT32_MAX), 18);
  EXPECT_EQ(maco::GetDataLevel(1, UINT32_MAX), -1);
  EXPECT_EQ(maco::GetDataLevel(13, UINT32_MAX), 15);
}

TEST(DataLevel, StyleLevels) {
  struct Case {
    uint32_t type, zoom;
    int32_t expected;
  };
  // Type 3 shows the edges of the zoom-following rule: zoom 1 is raised to 2, while zooms 0 and 21
  // have no level. Types 12, 13, 17 and 56 expect 16, and types 6, 25 and 27 expect 17, at each
  // zoom sampled.
  const Case cases[] = {
      {3, 1, 2},  {3, 0, -1},   {3, 2, 2},    {3, 20, 20},  {3, 21, -1},         {1, 15, 15},
      {63, 7, 7}, {99, 1, 2},   {13, 5, 16},  {12, 0, 16},  {56, 30, 16},        {17, 21, 16},
      {6, 0, 17}, {25, 12, 17}, {27, 40, 17}, {24, 12, 12}, {0, UINT32_MAX, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maco::GetDataLevelRange(c.type, c.zoom), c.expected) << "type " << c.type << " zoom " << c.zoom;
  }
}

// The types with level tables, and the levels each one is stored at.
struct Stepped {
  uint32_t type;
  std::vector<int32_t> levels;
  // The base may be finer than the first stored level: type 7 is stored from level 1 but has base
  // 10.
  int32_t base;
  int32_t skipFrom = -1;  // a stored level whose previous one skips a level
  int32_t skipTo = -1;
};

// Stored levels need not match the request levels: type 2 starts at 6 here, although zooms 1 to 5
// request level 3. Types 4, 8, 45 and 46 step from 20 to 18, which the last two numbers of their
// rows express.
std::vector<Stepped> SteppedTypes() {
  std::vector<int32_t> satellite;
  for (int32_t l = 1; l <= 20; ++l) satellite.push_back(l);
  std::vector<int32_t> type7;
  for (int32_t l = 1; l <= 20; ++l) type7.push_back(l);
  return {
      {1, {3, 6, 8, 10, 12, 14}, 3}, {41, {3, 6, 8, 10, 12, 14}, 3},
      {2, {6, 8, 10, 12, 14}, 6},    {40, {6, 8, 10, 12, 14}, 6},
      {3, {3, 6, 8, 10, 12, 15}, 3}, {4, satellite, 3, 20, 18},
      {8, satellite, 3, 20, 18},     {45, satellite, 3, 20, 18},
      {46, satellite, 3, 20, 18},    {7, type7, 10},
      {11, {10, 11, 13, 15}, 10},    {36, {3, 6, 7, 8, 9}, 3},
      {38, {10, 12, 14}, 10},
  };
}

TEST(DataLevel, PreviousLevelsStepThroughTheStoredLevels) {
  for (const Stepped& s : SteppedTypes()) {
    // The previous level of a stored level is the stored level before it;
    // the first stored level and every other level have none.
    auto previous = [&s](int32_t level) {
      // Has to come before the list search, which would answer 19 for level 20. In rows without a
      // skip it matches level -1 only and returns the default -1, the right answer anyway.
      if (level == s.skipFrom) return s.skipTo;
      for (size_t i = 1; i < s.levels.size(); ++i) {
        if (s.levels[i] == level) return s.levels[i - 1];
      }
      return -1;
    };
    for (int32_t level = -3; level <= 40; ++level) {
      const int32_t expected = previous(level);
      // This look-up takes an unsigned level, so negative ones are left to the signed look-up
      // below.
      if (level >= 0) {
        EXPECT_EQ(maco::GetPreviousDataLevel(s.type, static_cast<uint32_t>(level)), expected)
            << "type " << s.type << " level " << level;
      }
      // The second previous level is the previous one's previous.
      const int32_t second = expected >= 0 ? previous(expected) : -1;
      // For type 4 at level 20 the previous level is 18, so the second one is 17.
      EXPECT_EQ(maco::GetSecondPreviousDataLevel(s.type, level), second) << "type " << s.type << " level " << level;
    }
    EXPECT_EQ(maco::GetBaseDataLevel(s.type), s.base) << "type " << s.type;
  }
  // Types without stepping tables answer -1 even where they have request levels, as types 0 and 5
  // do.
  for (uint32_t type : {0u, 5u, 9u, 10u, 12u, 19u, 20u, 56u, 57u, 63u, 200u}) {
    EXPECT_EQ(maco::GetBaseDataLevel(type), -1) << type;
    for (int32_t level = -2; level <= 30; ++level) {
      EXPECT_EQ(maco::GetSecondPreviousDataLevel(type, level), -1) << type;
      if (level >= 0) {
        EXPECT_EQ(maco::GetPreviousDataLevel(type, static_cast<uint32_t>(level)), -1) << type;
      }
    }
  }
  EXPECT_EQ(maco::GetPreviousDataLevel(1, 7), -1);
  EXPECT_EQ(maco::GetPreviousDataLevel(36, 30), -1);
  EXPECT_EQ(maco::GetPreviousDataLevel(1, UINT32_MAX), -1);
  EXPECT_EQ(maco::GetSecondPreviousDataLevel(4, INT32_MIN), -1);
}

TEST(DataLevel, ZoomRangesAgreeWithTheRequestLevels) {
  struct Typed {
    uint32_t type;
    std::vector<int32_t> levels;
    int32_t top;  // highest zoom of the finest level
  };
  const Typed typed[] = {{1, {3, 6, 8, 10, 12, 14}, 20},  {2, {3, 6, 8, 10, 12, 14}, 20},
                         {40, {3, 6, 8, 10, 12, 14}, 20}, {41, {3, 6, 8, 10, 12, 14}, 20},
                         {3, {3, 6, 8, 10, 12, 15}, 20},  {36, {3, 6, 7, 8, 9}, 9},
                         {38, {10, 12, 14}, 20}};
  for (const Typed& t : typed) {
    for (int32_t level = 0; level <= 30; ++level) {
      bool stored = false;
      for (int32_t l : t.levels) stored = stored || l == level;
      const int32_t lo = maco::GetDataLevelMinZoom(t.type, static_cast<uint32_t>(level));
      const int32_t hi = maco::GetDataLevelMaxZoom(t.type, static_cast<uint32_t>(level));
      if (!stored) {
        EXPECT_EQ(lo, -1) << "type " << t.type << " level " << level;
        EXPECT_EQ(hi, -1) << "type " << t.type << " level " << level;
        continue;
      }
      // Every zoom of the range asks for the level, the zooms just outside
      // ask for another one.
      ASSERT_GE(lo, 1);
      ASSERT_GE(hi, lo);
      for (int32_t z = lo; z <= hi; ++z) {
        EXPECT_EQ(maco::GetDataLevel(t.type, static_cast<uint32_t>(z)), level) << "type " << t.type << " zoom " << z;
      }
      // lo is at least 1 here, so lo - 1 cannot wrap. Level 6 of type 1 covers zooms 6 and 7; zoom
      // 5 asks for level 3 and zoom 8 for level 8.
      EXPECT_NE(maco::GetDataLevel(t.type, static_cast<uint32_t>(lo - 1)), level);
      // The finest level is compared with a fixed zoom because requests for it can go on past the
      // range: type 1 still asks for 14 at zooms 21 and 22, while the range ends at 20.
      if (level == t.levels.back()) {
        EXPECT_EQ(hi, t.top);
      } else {
        EXPECT_NE(maco::GetDataLevel(t.type, static_cast<uint32_t>(hi + 1)), level);
      }
    }
  }
  EXPECT_EQ(maco::GetDataLevelMinZoom(0, 3), -1);
  EXPECT_EQ(maco::GetDataLevelMaxZoom(11, 10), -1);
  EXPECT_EQ(maco::GetDataLevelMaxZoom(1, UINT32_MAX), -1);
}

// Default scales of zoom 0..22.
const int32_t kScales[23] = {7,    4600000, 2300000, 1150000, 570000, 280000, 140000, 70000, 35000, 18000, 7300, 3600,
                             1800, 900,     450,     220,     110,    57,     28,     14,    7,     3,     1};

TEST(DataLevel, ScaleOfLevel) {
  for (uint32_t zoom = 0; zoom < 23; ++zoom) {
    EXPECT_EQ(maco::GetScaleOfLevel(zoom), kScales[zoom]) << zoom;
  }
  EXPECT_EQ(maco::GetScaleOfLevel(23), 7);
  EXPECT_EQ(maco::GetScaleOfLevel(UINT32_MAX), 7);
}

TEST(DataLevel, LevelOfScale) {
  struct Case {
    float scale;
    float level;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Only the first threshold is inclusive, so 4600000 gives 1, but 570000 falls through to the
  // next step and gives 4. Scales of 1 or less pass no step and give 19, and so does NaN, since
  // every comparison with it is false.
  const Case cases[] = {
      {800000.0f, 3.0f},  {0.5f, 19.0f},      {4600000.0f, 1.0f}, {4599999.0f, 2.0f}, {2300001.0f, 2.0f},
      {2300000.0f, 3.0f}, {1150000.0f, 3.0f}, {570001.0f, 3.0f},  {570000.0f, 4.0f},  {1.5f, 21.0f},
      {1.0f, 19.0f},      {3.0f, 21.0f},      {0.0f, 19.0f},      {-5.0f, 19.0f},     {nan, 19.0f},
      {inf, 1.0f},        {1e12f, 1.0f},      {-inf, 19.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maco::GetLevelOfScale(c.scale), c.level) << c.scale;
  }
  // Between two default scales of zoom z and z + 1 (z >= 4) the level is z;
  // exactly at the scale of zoom z (5 <= z <= 21) it is z as well.
  for (int z = 4; z < 22; ++z) {
    // For z = 4 this is 425000, which fails the 570000 step and passes the 280000 one, giving 4.
    const float between = 0.5f * static_cast<float>(kScales[z] + kScales[z + 1]);
    EXPECT_EQ(maco::GetLevelOfScale(between), static_cast<float>(z)) << z;
    // A default scale equals a threshold and fails that strict test, so the next step decides:
    // 280000 passes 140000 and gives 5.
    if (z >= 5) {
      EXPECT_EQ(maco::GetLevelOfScale(static_cast<float>(kScales[z])), static_cast<float>(z)) << z;
    }
  }
}

}  // namespace
