/*
 * Checks the plain state values a line draw depends on: the passes a pair of modes gives and the
 * depth and stencil settings.
 */
#include "scene/line_component/line_pass_states.h"

#include <gtest/gtest.h>

#include <vector>

namespace veld {
namespace {

TEST(LinePassStates, FirstAndSecondModesChooseThePasses) {
  struct Case {
    int32_t first, second;
    std::vector<int32_t> passes;
  };
  // Order counts: 4/2 gives the second pass before the main one, while 2/4 and 2/2 give 2 and then
  // 4. Modes that do not match, as in 3/2 or 4/3, give no pass.
  const Case cases[] = {
      {0, 0, {0}}, {1, 2, {2}},    {4, 2, {kLinePassSecond, kLinePassMain}}, {2, 4, {2, 4}}, {3, 2, {}}, {4, 3, {}},
      {-1, 2, {}}, {2, 2, {2, 4}},
  };
  for (const Case& c : cases) {
    // No case expects -9, so a slot that is counted but not written fails the comparison.
    int32_t out[2] = {-9, -9};
    const int32_t n = LinePassModes(c.first, c.second, out);
    ASSERT_EQ(n, static_cast<int32_t>(c.passes.size())) << c.first << "/" << c.second;
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], c.passes[i]) << c.first << "/" << c.second;
  }
  EXPECT_EQ(LinePassModes(0, 0, nullptr), 0);
}

TEST(LinePassStates, StencilledLinesCompareWithTheirReference) {
  const vitrel::DepthStencilDesc d = StencilEqualState(5);
  EXPECT_EQ(d.depth_test, 0u);
  EXPECT_EQ(d.depth_write, 0u);
  for (const vitrel::StencilFaceDesc& f : {d.front, d.back}) {
    EXPECT_EQ(f.enable, 1);
    EXPECT_EQ(f.reference, 5);
    EXPECT_EQ(f.read_mask, 255);
    EXPECT_EQ(f.write_mask, 0xFFFF);
    EXPECT_EQ(f.compare, 4u);
    EXPECT_EQ(f.pass_op, vitrel::kStencilOpKeep);
  }
  EXPECT_EQ(LineDepthStencilPreset(0, true, false), 18);
  EXPECT_EQ(LineDepthStencilPreset(0, true, true), 7) << "a road two-pass line with a depth state";
  EXPECT_EQ(LineDepthStencilPreset(0, false, false), 0);
}

}  // namespace
}  // namespace veld
