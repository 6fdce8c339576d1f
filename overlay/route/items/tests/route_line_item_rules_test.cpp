// The route line item's decisions apart from the item: theme token values,
// the flowing arrow's offset, the layout variant, the draw-order keys and
// the draws of the occlusion pass.
#include "overlay/route/items/route_line_item_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "render/math/color.h"

namespace veld {
namespace {

// The two defaults differ from each other and from the colours in the JSON, so a result shows
// which slot kept its default and whether the slots were swapped.
constexpr uint32_t kEntry0 = 0xFF112233u;
constexpr uint32_t kEntry1 = 0xFF445566u;
constexpr int32_t kPaletteSize = 40;

// The item kind decides which keys fill the two slots: a line takes passedColor0 and passedColor1,
// an arrow takes passedColor2 and passedColor0. So passedColor1 changes nothing for an arrow.
// Colours are decimal ARGB: 4278190335 is 0xFF0000FF. A matching key whose value is not a number
// still counts as themed and gives 0, while text that is not a JSON object keeps both defaults.
TEST(RouteLineThemeValueTest, PassedColoursFollowTheItemKindsKeys) {
  const uint32_t defaults[2] = {kEntry0, kEntry1};
  const struct {
    const char* value;
    bool arrow;
    uint32_t first, second;
    bool themed;
  } cases[] = {
      {R"({"passedColor1": 4278190335})", false, kEntry0, 0xFF0000FFu, true},
      {R"({"passedColor1": 4278190335})", true, kEntry0, kEntry1, false},
      {R"({"passedColor2": 4278190335})", true, 0xFF0000FFu, kEntry1, true},
      {R"({"passedColor0": 4278255360})", true, kEntry0, 0xFF00FF00u, true},
      {R"({"passedColor0": "red"})", false, 0u, kEntry1, true},
      {R"({"other": 1})", false, kEntry0, kEntry1, false},
      {"not json", false, kEntry0, kEntry1, false},
      {"[1, 2]", false, kEntry0, kEntry1, false},
  };
  for (const auto& c : cases) {
    // The same JSON is used for both item kinds, so the suffix is needed to tell the failing row.
    SCOPED_TRACE(std::string(c.value) + (c.arrow ? " arrow" : " line"));
    const RouteThemeValue v = ReadRouteThemeValue(c.value, c.arrow, defaults, kPaletteSize);
    EXPECT_EQ(v.passed[0], c.first);
    EXPECT_EQ(v.passed[1], c.second);
    EXPECT_EQ(v.themedColors, c.themed);
    EXPECT_FALSE(v.hasPalette);
  }
}

// Of six array elements only textureId 3 is kept: 99 and -1 lie outside the palette of 40, two
// objects have no textureId, and 7 is not an object. Bad elements are skipped without dropping the
// good one.
TEST(RouteLineThemeValueTest, PaletteEntriesInsideThePaletteApply) {
  const uint32_t defaults[2] = {kEntry0, kEntry1};
  const RouteThemeValue v = ReadRouteThemeValue(
      R"({"colorPalette": [{"textureId": 3, "fillColor": 4294901760, "sideColor": 4278255360,
                            "unSelectColor": 2147483903, "unSelectSideColor": 0},
                           {"textureId": 99, "fillColor": 4294967295}, {}, 7,
                           {"fillColor": 4294967295}, {"textureId": -1}]})",
      false, defaults, kPaletteSize);
  EXPECT_TRUE(v.hasPalette);
  // Fatal on purpose, since colors[0] is read below.
  ASSERT_EQ(v.colors.size(), 1u);
  EXPECT_TRUE(v.useThemedPalette());
  const RouteThemedColor& c = v.colors[0];
  EXPECT_EQ(c.index, 3);
  // Built with the same scale as the code under test, so the comparison needs no assumption about
  // its rounding. Channels are stored as R, G, B, A: 2147483903 is 0x800000FF, which gives full
  // blue at index 2 and alpha 128 at index 3.
  const float full = 255.0f * kColorByteScale;
  EXPECT_FLOAT_EQ(c.fill[0], full);
  EXPECT_FLOAT_EQ(c.fill[1], 0.0f);
  EXPECT_FLOAT_EQ(c.fill[3], full);
  EXPECT_FLOAT_EQ(c.side[1], full);
  EXPECT_FLOAT_EQ(c.unselectedFill[2], full);
  EXPECT_FLOAT_EQ(c.unselectedFill[3], 128.0f * kColorByteScale);
  EXPECT_FLOAT_EQ(c.unselectedSide[3], 0.0f);

  // Only an index past the palette: the palette is reset and stays unused.
  const RouteThemeValue outside =
      ReadRouteThemeValue(R"({"colorPalette": [{"textureId": 99, "fillColor": 1}]})", false, defaults, kPaletteSize);
  EXPECT_TRUE(outside.hasPalette);
  EXPECT_FALSE(outside.useThemedPalette());
}

TEST(RouteLineFlowTest, SteadyZoomAdvancesByItsStepAndLowZoomResets) {
  const float kLength = 10.0f;
  const float kUnits = 2.0f;
  struct Step {
    float zoom;
    bool flipped;
    float offset;
    float state;
  };
  // From the start zoom 3 a first update at 15 jumps: offset d x L x units.
  const Step steps[] = {
      {15.0f, false, 20.0f, kRouteFlowSet},        {15.0f, false, 0.0f, kRouteFlowAdvancing},
      {15.05f, false, 0.03f, kRouteFlowAdvancing}, {15.05f, false, 0.03f, kRouteFlowAdvancing},
      {15.0f, false, 0.0f, kRouteFlowAdvancing},   {15.5f, false, 20.0f, kRouteFlowSet},
      {12.0f, true, -20.0f, kRouteFlowSet},        {12.0f, true, -20.0f, kRouteFlowSet},
  };
  // One flow runs through all the rows, so their order matters: each row starts from the zoom,
  // offset and state the previous one left. At 15 a repeated zoom moves from set to advancing and
  // clears the offset, but at 12 it stays set at -20.
  RouteFlow flow;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.zoom);
    UpdateRouteFlow(flow, true, s.zoom, s.flipped, kLength, kUnits);
    // The tolerance covers the rounded table values: zooming to 15.05 adds 0.02 + 2.05 x 0.005 =
    // 0.03025, and returning to 15 takes off 0.03, leaving 0.00025.
    EXPECT_NEAR(flow.offset, s.offset, 2e-3f);
    EXPECT_EQ(flow.state, s.state);
    EXPECT_EQ(flow.zoom, s.zoom);
  }
  // The step grows with the zoom: 0.02 + (z - 13) x 0.005, against the
  // flipped direction when zooming out.
  RouteFlow steady{0.0f, kRouteFlowAdvancing, 17.0f};
  // Zooming out and the flipped direction each reverse the sign, so the offset comes out positive.
  UpdateRouteFlow(steady, true, 16.95f, true, kLength, kUnits);
  EXPECT_NEAR(steady.offset, 0.02f + 3.95f * 0.005f, 1e-5f);
  // Flow off (or no arrow item): the state drops to 0, the offset stays.
  UpdateRouteFlow(steady, false, 16.95f, true, kLength, kUnits);
  EXPECT_EQ(steady.state, kRouteFlowOff);
}

TEST(RouteLineLayoutTest, VariantsAndTheirDrawOrderKeys) {
  // With the first argument true, the second alone separates the two 3D variants, and the last two
  // do not matter in the second check. Textured or plain colour is decided by the last argument
  // once the first two are false.
  EXPECT_EQ(ChooseRouteLayoutVariant(true, true, false, false), RouteLayoutVariant::kLineColor3D);
  EXPECT_EQ(ChooseRouteLayoutVariant(true, false, true, true), RouteLayoutVariant::kPlainLine3D);
  EXPECT_EQ(ChooseRouteLayoutVariant(false, true, false, false), RouteLayoutVariant::kPlainLine2D);
  EXPECT_EQ(ChooseRouteLayoutVariant(false, false, true, true), RouteLayoutVariant::kTexturedLine);
  EXPECT_EQ(ChooseRouteLayoutVariant(false, false, true, false), RouteLayoutVariant::kColorLine);

  // Packs a from bit 32 up, b from bit 24 and c below it. The fields cannot overlap here, as b is
  // at most 3 and c stays under 2^24, so a outweighs b and b outweighs c when keys are compared.
  auto key = [](uint64_t a, uint64_t b, uint64_t c) { return static_cast<int64_t>((a << 32) | (b << 24) | c); };
  const struct {
    RouteLayoutVariant variant;
    bool color;
    int32_t t;
    int64_t expected;
  } cases[] = {
      {RouteLayoutVariant::kPlainLine3D, true, 0, key(9000002, 3, 122345)},
      {RouteLayoutVariant::kPlainLine3D, true, 1, key(9000002, 3, 122346)},
      {RouteLayoutVariant::kPlainLine3D, false, 1, key(9000002, 3, 122348)},
      {RouteLayoutVariant::kLineColor3D, true, 1, key(2000004, 1, 122346)},
      {RouteLayoutVariant::kLineColor3D, false, 0, key(2000004, 2, 122346)},
      {RouteLayoutVariant::kLineColor3D, false, 1, key(2000004, 3, 122346)},
      {RouteLayoutVariant::kColorLine, true, 1, key(2000004, 0, 122347)},
      {RouteLayoutVariant::kColorLine, false, 0, key(2000004, 0, 122347)},
      {RouteLayoutVariant::kPlainLine2D, true, 1, key(2000004, 0, 122346)},
      {RouteLayoutVariant::kPlainLine2D, false, 0, key(2000004, 1, 122345)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.variant) * 10 + (c.color ? 1 : 0) * 100 + c.t);
    EXPECT_EQ(RouteDrawOrderKey(c.variant, c.color, c.t).key, c.expected);
  }
}

// The 3D row plans two draws whatever the render state and depth. In 2D a single draw is chosen by
// depth, with 338 itself already counting as deep, and without the render state the plan equals
// the one for off.
TEST(RouteLineOcclusionTest, DrawsOfOneLayout) {
  constexpr int32_t kFlags = 2 | 4;
  const struct {
    const char* name;
    bool on, show3D, state;
    float depthBase;
    int32_t count;
    RouteOcclusionDraw first, second;
  } cases[] = {
      {"off", false, true, true, 400.0f, 1, {0, kFlags, false}, {}},
      {"3D", true, true, false, 0.0f, 2, {0, kFlags, false}, {1, 4, true}},
      {"2D deep", true, false, true, 338.0f, 1, {1, 4, true}, {}},
      {"2D shallow", true, false, true, 337.9f, 1, {0, 4, false}, {}},
      {"2D without the render state", true, false, false, 400.0f, 1, {0, kFlags, false}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RouteOcclusionDraw out[2];
    // Must be fatal: the count bounds the loop below, and only that many entries of out are
    // compared.
    ASSERT_EQ(PlanRouteOcclusion(c.on, c.show3D, c.state, c.depthBase, kFlags, out), c.count);
    const RouteOcclusionDraw* expected[2] = {&c.first, &c.second};
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(out[i].t, expected[i]->t) << i;
      EXPECT_EQ(out[i].stateFlags, expected[i]->stateFlags) << i;
      EXPECT_EQ(out[i].fixedTranslucency, expected[i]->fixedTranslucency) << i;
    }
  }
}

}  // namespace
}  // namespace veld
