// The texture band and the type index that a painted line takes from its
// marking code, for surface lines and marking lines, at the edges of each
// run of codes and just outside them.
#include "map_lane/render/lines/lane_line_creator.h"

#include <gtest/gtest.h>

#include "map_lane/render/lane_hd_creator.h"

namespace lane {
namespace {

struct CodeCase {
  uint32_t code;
  int32_t band;
  int32_t typeIndex;
};

template <typename Builder>
void ExpectCodes(const CodeCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Builder builder(kLaneKeyMainBase, cases[i].code, nullptr);
    EXPECT_EQ(builder.GetTextureBand(), cases[i].band) << "code " << cases[i].code;
    EXPECT_EQ(builder.GetTypeIndex(), cases[i].typeIndex) << "code " << cases[i].code;
  }
}

TEST(LaneLineCreator, SurfaceLineCodes) {
  const CodeCase cases[] = {
      {0, 1, 0},  {2, 1, 0},  {3, 1, 0},   {5, 2, 2},   {6, 3, 3},   {7, 3, 4},   {8, 1, 5},   {9, 1, 6},   {10, 3, 7},
      {11, 3, 8}, {12, 4, 9}, {13, 4, 10}, {14, 5, 11}, {15, 5, 12}, {16, 6, 13}, {17, 6, 14}, {18, 1, 15}, {19, 2, 16},
      {20, 1, 0}, {42, 1, 0}, {43, 3, 17}, {44, 4, 18}, {45, 4, 19}, {46, 1, 0},  {258, 1, 0},
  };
  ExpectCodes<LRHDSurfaceLineBuilder>(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(LaneLineCreator, MarkingLineCodes) {
  const CodeCase cases[] = {
      {2, 1, 0},  {3, 3, 0},  {4, 1, 1},  {5, 3, 2},  {6, 3, 3},  {7, 1, 0},   {16, 1, 0},  {17, 3, 4}, {18, 7, 5},
      {19, 1, 6}, {20, 7, 7}, {21, 1, 0}, {22, 4, 8}, {23, 5, 9}, {24, 1, 10}, {25, 1, 11}, {26, 1, 0}, {258, 1, 0},
  };
  ExpectCodes<LRHDMarkingLineBuilder>(cases, sizeof(cases) / sizeof(cases[0]));
}

}  // namespace
}  // namespace lane
