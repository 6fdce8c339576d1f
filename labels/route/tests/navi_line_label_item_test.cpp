/*
 * Tests how a navigation line label is made from a road and a level style, and what it then reads
 * from them. Each label comes from GenLineLabelWithStyle, mostly with no framework, and is checked
 * through its text, size, key and flags. The label points to the fixture's road rather than
 * holding a copy, so the later tests change the road and watch the label follow. The collision
 * boxes are the exception: they are taken once and stay as they were until dropped.
 */
#include "labels/route/navi_line_label_item.h"

#include <gtest/gtest.h>

#include <string>

#include "labels/route/tests/route_name_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Widens byte by byte, which is right only for ASCII. It serves the numeric part of the expected
// keys.
std::u16string Units(const char* ascii) {
  std::u16string out;
  for (const char* c = ascii; *c != 0; ++c) out.push_back(static_cast<char16_t>(*c));
  return out;
}

// Each test gets a fresh road with only a name. Labels made from it point to road_, so they must
// not be used beyond the test.
class NaviLineLabelItemTest : public ::testing::Test {
 protected:
  void SetUp() override { route_test::SetName(&road_, u"Main Street"); }
  veld::NaviRouteNameItem road_;
};

TEST_F(NaviLineLabelItemTest, MakesNoLabelWithoutGlyphsStyleOrSize) {
  const veld::LineLabelLevelStyle style = route_test::TestStyle();
  const veld::LineLabelLevelStyle noSize = route_test::TestStyle(0.0f);
  veld::NaviRouteNameItem empty;
  struct Case {
    veld::NaviRouteNameItem* road;
    const veld::LineLabelLevelStyle* style;
    bool made;
  };
  // Each failing row lacks exactly one thing: the size, the style, the name's glyphs or the road.
  // The first row shows that a null framework alone does not prevent a label.
  const Case cases[] = {
      {&road_, &style, true},  {&road_, &noSize, false}, {&road_, nullptr, false},
      {&empty, &style, false}, {nullptr, &style, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.made, static_cast<bool>(veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, c.road,
                                                                                       c.style, 16, false)));
  }
}

TEST_F(NaviLineLabelItemTest, TakesTheRoadAndTheStyle) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  // The density scales the halo: the style's border of 1.5 becomes the 3.0 expected below.
  framework.GetStateMachine()->SetFloat(veld::kRouteFloatParamDensity, 2.0f);
  veld::LineLabelLevelStyle style = route_test::TestStyle(22.0f);
  style.borderWidth = 1.5f;
  // The fraction is cut, not rounded, so the percentage expected below is 120.
  style.spacingPercent = 120.7f;
  style.fontStyle = 1;
  road_.roadNumber = 7;
  // The second argument is the text scale: 22 x 1.5 x 0.5 = 16.5, which is stored as 16 in the
  // scaled size, while GetFontSize stays at 22.
  veld::NaviLineLabelItemRef item =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(&framework, 1.5f, false, &road_, &style, 15, false);
  ASSERT_TRUE(item);
  EXPECT_EQ(veld::kLabelKindNaviLine, item->kind);
  EXPECT_EQ(veld::kNaviRoadNameLabelType, item->label_type);
  // Road and style are compared by address: the label refers to the caller's objects, so both must
  // outlive it.
  EXPECT_EQ(&road_, item->GetRoad());
  EXPECT_EQ(&style, item->GetLineStyle());
  EXPECT_EQ(22, item->GetFontSize());
  EXPECT_FLOAT_EQ(3.0f, item->Style().borderWidth);
  EXPECT_EQ(120, item->GetLabelText()->percentage);
  EXPECT_EQ(veld::kLineFontWeightBold, item->GetLabelText()->fontClass);
  EXPECT_EQ(style.fillColor, item->Style().fillColor);
  EXPECT_EQ(style.borderColor, item->Style().borderColor);
  EXPECT_EQ(15, item->GetLevel());
  EXPECT_FLOAT_EQ(veld::kNaviLabelMinDisplayLevel, item->GetMinDisplayZoom());
  // The scaled size: font size x text scale x 0.5.
  EXPECT_EQ(16, item->GetLabelText()->scaledSize);
  // The key text: the name, then border colour, font size, road number and
  // the clock part.
  const std::u16string prefix = u"Main Street" + Units(",-1,22,7,");
  // Only the start is compared, because the clock part at the end differs from run to run.
  EXPECT_EQ(prefix, item->GetKeyText().substr(0, prefix.size()));
  // The main-route flag is the flag byte that enables the label's line
  // item in the collision pass.
  EXPECT_EQ(0, item->line_flag);
  item->SetMainRoute(true);
  EXPECT_EQ(1, item->line_flag);
  item->SetMainRoute(false);
  EXPECT_EQ(0, item->line_flag);
}

TEST_F(NaviLineLabelItemTest, AStyleWithoutWordSpacingSpacesPlainly) {
  // The map core's text styles carry no word spacing: such a name is spaced
  // at 100 %, as its boxes are, not squeezed onto one spot.
  struct Case {
    float spacing;
    int32_t percentage;
  };
  // A negative spacing is treated like a missing one, while 80 is kept although it is tighter than
  // plain.
  const Case cases[] = {{0.0f, 100}, {-5.0f, 100}, {80.0f, 80}, {100.0f, 100}};
  for (const Case& c : cases) {
    veld::LineLabelLevelStyle style = route_test::TestStyle();
    style.spacingPercent = c.spacing;
    veld::NaviLineLabelItemRef item =
        veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false);
    ASSERT_TRUE(item);
    EXPECT_EQ(c.percentage, item->GetLabelText()->percentage) << c.spacing;
  }
}

// The factor applies to the font size itself, 20 x 1.25 = 25, and the key must already carry the
// 25.
TEST_F(NaviLineLabelItemTest, EnglishScalesTheSizeBeforeTheKey) {
  const veld::LineLabelLevelStyle style = route_test::TestStyle(20.0f);
  veld::NaviLabelTextOptions options;
  options.english = true;
  options.englishTextFactor = 1.25f;
  veld::NaviLineLabelItemRef item =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false, options);
  ASSERT_TRUE(item);
  EXPECT_EQ(25, item->GetFontSize());
  const std::u16string prefix = u"Main Street" + Units(",-1,25,");
  EXPECT_EQ(prefix, item->GetKeyText().substr(0, prefix.size()));
  // The factor of 1.25 stays in the options, so this shows that it has no effect without the
  // English flag.
  options.english = false;
  veld::NaviLineLabelItemRef plain =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false, options);
  EXPECT_EQ(20, plain->GetFontSize());
}

// Road and style are the same, so only the label's own address can tell the keys apart. Both
// labels are alive here; an address may be reused once its label is gone.
TEST_F(NaviLineLabelItemTest, TwoLabelsOfOneRoadHaveTwoKeys) {
  const veld::LineLabelLevelStyle style = route_test::TestStyle();
  veld::NaviLineLabelItemRef a =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false);
  veld::NaviLineLabelItemRef b =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false);
  EXPECT_NE(a->GetLabelKey(), b->GetLabelKey());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.Get()), a->GetLabelKey());
}

TEST_F(NaviLineLabelItemTest, LaysOutWhileTheLastBoxIsFarEnough) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  framework.GetStateMachine()->SetFloat(veld::kRouteFloatParamMinLastBox, 100.0f);
  const veld::LineLabelLevelStyle style = route_test::TestStyle();
  veld::NaviLineLabelItemRef item =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false);
  struct Case {
    double lastBox;
    bool always;
    bool layout;
  };
  // The limit of 100 is inclusive, so 99.9 fails. The last row shows that the always flag
  // overrides even a distance of 0.
  const Case cases[] = {{100.0, false, true}, {99.9, false, false}, {250.0, false, true}, {0.0, true, true}};
  for (const Case& c : cases) {
    // Set after the label was made: CanLayout reads the distance from the road at the time of the
    // call.
    road_.lastBoxDistance = c.lastBox;
    framework.GetStateMachine()->SetBool(veld::kRouteBoolParamAlwaysLayout, c.always);
    EXPECT_EQ(c.layout, item->CanLayout(&framework)) << c.lastBox;
  }
}

TEST_F(NaviLineLabelItemTest, BoxesFollowThePlacedNameOnly) {
  const veld::LineLabelLevelStyle style = route_test::TestStyle();
  veld::NaviLineLabelItemRef item =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false);
  std::vector<veld::LabelCandidatePoint> boxes;
  // The road has no placed name and no boxes were taken yet, so there is nothing to collect.
  EXPECT_FALSE(item->CollectCandidateBoxes(nullptr, &boxes));
  // Three boxes; the name starts at box 1 with two glyphs laid out.
  for (int32_t i = 0; i < 3; ++i) {
    auto box = std::make_unique<veld::NameRect>();
    box->screenBox[0] = 10.0 * i;
    box->screenBox[2] = 10.0 * i + 16.5;
    box->screenBox[1] = 0.0;
    box->screenBox[3] = 12.9;
    road_.rectList.push_back(std::move(box));
  }
  road_.showFrom = 1;
  // Box positions are the origin plus the glyph's offset: 100 + 1 = 101 for the first x and 200 +
  // 4 = 204 for the second y.
  item->SetOrigin(100.0, 200.0);
  ASSERT_TRUE(item->AllocateGlyphArrays(2));
  item->Glyphs().currentSet.worldOffsets[0] = vitrel::Vector3f(1.0f, 2.0f, 0.0f);
  item->Glyphs().currentSet.worldOffsets[1] = vitrel::Vector3f(3.0f, 4.0f, 0.0f);
  // Takes the boxes from showFrom on, one per glyph, so the road's boxes, showFrom and the glyph
  // arrays must be set before it. Here that is boxes 1 and 2 of three.
  item->TakeCollisionBoxes();
  // Set to a non-zero value so that the check below can see the collecting call put it back to 0.
  item->layout_state = 1;
  ASSERT_TRUE(item->CollectCandidateBoxes(nullptr, &boxes));
  ASSERT_EQ(2u, boxes.size());
  EXPECT_DOUBLE_EQ(101.0, boxes[0].x);
  EXPECT_DOUBLE_EQ(204.0, boxes[1].y);
  // Sizes lose their fraction: 16.5 by 12.9 becomes 16 by 12.
  EXPECT_EQ(16, boxes[0].width);
  EXPECT_EQ(12, boxes[0].height);
  EXPECT_EQ(0, item->layout_state);
  // Boxes the road gains later do not reach the collision thread until the
  // name is placed again.
  road_.rectList.clear();
  ASSERT_TRUE(item->CollectCandidateBoxes(nullptr, &boxes));
  EXPECT_EQ(2u, boxes.size());
  item->DropCollisionBoxes();
  EXPECT_FALSE(item->CollectCandidateBoxes(nullptr, &boxes));
}

TEST_F(NaviLineLabelItemTest, PolylineIsTheRoadsRun) {
  std::vector<veld::RoutePoint> points = route_test::StraightRoute(6, 10, 0);
  // The road borrows the vector's memory, so points must stay alive and unchanged in size while
  // the label is used.
  road_.points = points.data();
  road_.arrayCount = 6;
  // A run of 3 from index 2 covers points 2, 3 and 4 of the six, so the first and last of the
  // result are compared with points 2 and 4.
  road_.startIndex = 2;
  road_.pointCount = 3;
  road_.routeTag = 9;
  const veld::LineLabelLevelStyle style = route_test::TestStyle();
  veld::NaviLineLabelItemRef item =
      veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road_, &style, 16, false);
  std::vector<veld::RoutePoint> out;
  int32_t tag = 0;
  item->GetRoadPolyline(&out, &tag);
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(points[2].x, out[0].x);
  EXPECT_EQ(points[4].x, out[2].x);
  EXPECT_EQ(9, tag);
}

}  // namespace
