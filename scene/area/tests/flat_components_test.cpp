// The flat scene components without a GL context: colour packing, border
// lines, bands, the polygon's style requests and picks, and the ground
// overlay's opacity levels and image requests.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>
#include <vector>

#include "canvas/overlay_mesh_renderers.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/area/map_ground_overlay_component.h"
#include "scene/area/map_polygon_component.h"
#include "scene/area/scene_colors.h"

namespace veld {
namespace {

// Checks the exact packed bits, because the packing truncates and lets large values spill over
// instead of clamping them.
TEST(SceneColorsTest, ChannelsAreTruncatedAndSummed) {
  struct Case {
    float rgba[4];
    uint32_t want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Truncation shows in the third case: 0.5 * 255 = 127.5 gives 0x7F, 0.25 gives 63.75 and 0x3F,
  // 0.1 gives 25.5 and 0x19. In the fourth, blue 2 gives 510 = 0x1FE, whose high bit lands in the
  // green byte.
  const Case cases[] = {
      {{1, 1, 1, 1}, 0xFFFFFFFFu},
      {{0, 0, 0, 0.5f}, 0x7F000000u},
      {{0.5f, 0.25f, 0.1f, 1}, 0xFF7F3F19u},
      // Above 1 carries into the next byte; negatives and NaN are 0.
      {{0, 0, 2, 0}, 0x000001FEu},
      {{-1, nan, 0, 1}, 0xFF000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(PackColorArgb(c.rgba), c.want) << std::hex << c.want;
  // The bounded text conversion the components share: 256 bytes hold 255
  // and the terminator.
  const std::u16string text(300, u'a');
  char out[256];
  EXPECT_EQ(qtk::Utf16ToUtf8(text.c_str(), out, sizeof out), 255);
  EXPECT_EQ(out[255], '\0');
}

TEST(PolygonBorderLinesTest, IndexListsPickTheLinesAndBadListsAreDropped) {
  AreaData area;
  MapDataPolygon polygon;
  for (int i = 0; i < 5; ++i) polygon.outer.push_back({static_cast<double>(i), 0, 0});
  // The ring has indexes 0 to 4. {3} is too short for a line, {3, 9} runs past the end and is
  // dropped whole, and {4, 0} shows that a list may go backwards.
  polygon.outerParts = {{0, 1, 2}, {3}, {3, 9}, {4, 0}};
  polygon.inner = {{1, 1, 0}, {2, 2, 0}};
  area.polygons.push_back(polygon);
  const std::vector<MapDataPoints> lines = PolygonBorderLines(area);
  // Lists {0, 1, 2} and {4, 0}; the single index and the index 9 give none;
  // the inner ring without lists is one whole line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 3u);
  // The first point of the second line is ring point 4, so the list's own order is kept rather
  // than the ring's.
  EXPECT_EQ(lines[1][0].x, 4.0);
  EXPECT_EQ(lines[2].size(), 2u);
}

// Builds a style source that counts its calls in asked and returns whatever answer holds at that
// moment, so a test can change the reply after the component is made. Both pointers must outlive
// the component. The colour is written even when the reply is false.
FlatStyleSource Styles(int32_t* asked, bool* answer, uint32_t color) {
  return [asked, answer, color](vitrel::Framework*, uint64_t, int32_t, int32_t, FlatStyle* out) {
    ++*asked;
    out->color = static_cast<int32_t>(color);
    return *answer;
  };
}

// A valid view at the world origin. Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of a 4x4
// matrix, which makes it the identity.
FlatViewState View(float zoom) {
  FlatViewState v;
  v.valid = true;
  v.zoom = zoom;
  for (int i = 0; i < 16; i += 5) v.viewProjection[i] = 1.0f;
  return v;
}

// A square 0.1 degrees wide, given as four corners without repeating the first. Its style key,
// zoom range and clickable flag stay at their defaults.
vitrel::SmartPtr<AreaData> Square() {
  auto area = vitrel::MakeSmart<AreaData>();
  MapDataPolygon polygon;
  polygon.outer = {{116.0, 39.0, 0}, {116.1, 39.0, 0}, {116.1, 39.1, 0}, {116.0, 39.1, 0}};
  area->polygons.push_back(polygon);
  return area;
}

// Runs the same steps for a drawn fill and a hit area: both ask for their style alike and both
// answer picks, and only the renderer chosen at the end differs.
TEST(MapPolygonComponentTest, TheFillWaitsForItsStyleAndAHitAreaPicksWithoutDrawing) {
  int32_t asked = 0;
  bool answer = false;
  vitrel::LayoutParameter layout;
  for (bool hitArea : {false, true}) {
    asked = 0;
    answer = false;
    MapPolygonComponent c(Square(), Styles(&asked, &answer, 0xFF00FF00u), hitArea);
    EXPECT_EQ(c.getKind(), kMapComponentKindPolygon);
    c.setViewState(View(15));
    c.update(&layout);
    // The source refused the first request, and this second update must not ask it again; only
    // UpdateStyleData reopens the question.
    c.update(&layout);
    EXPECT_EQ(asked, 1) << "asked once until the style changes";
    EXPECT_FALSE(c.fill()->isTextureReady());
    // True although the source would still refuse, since a polygon only notes the request here and
    // asks at the next layout, by which time answer has been switched.
    EXPECT_TRUE(c.UpdateStyleData(-1));
    answer = true;
    c.update(&layout);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(c.fill()->isTextureReady());
    EXPECT_EQ(c.fill()->strategies().style->color, 0xFF00FF00u);
    // The hit area still gets a built mesh, which picking needs, but with a renderer that draws
    // nothing.
    const bool nullRenderer =
        dynamic_cast<canvas_2d::NullMeshRenderer*>(c.fill()->strategies().renderer.Get()) != nullptr;
    EXPECT_EQ(nullRenderer, hitArea);
    double x = 0, y = 0;
    // The middle of the square, then a point at the same latitude 0.1 degrees east of its right
    // edge.
    LonLatToPixel20(116.05, 39.05, x, y);
    EXPECT_TRUE(c.pick(x, y)) << hitArea;
    LonLatToPixel20(116.2, 39.05, x, y);
    EXPECT_FALSE(c.pick(x, y)) << hitArea;
  }
  // Out of its zoom range or not clickable, nothing is picked.
  answer = true;
  vitrel::SmartPtr<AreaData> area = Square();
  MapPolygonComponent c(area, Styles(&asked, &answer, 0xFF00FF00u));
  double x = 0, y = 0;
  LonLatToPixel20(116.05, 39.05, x, y);
  // Zoom 2 lies outside the item's default zoom range, so the pick fails even though the point is
  // inside the square.
  c.setViewState(View(2));
  EXPECT_FALSE(c.pick(x, y));
  c.setViewState(View(15));
  // The component shares this area object, so the change takes effect without rebuilding or
  // restyling it.
  area->clickable = false;
  EXPECT_FALSE(c.pick(x, y));
}

TEST(MapPolygonComponentTest, BandsRibbonBetweenTheirEdgesOrFromTheirApex) {
  int32_t asked = 0;
  bool answer = true;
  struct Case {
    const char* what;
    bool first, second, anchor;
    // The expected number of points in each of the ribbon's two lists, in the order they were
    // added.
    std::vector<int32_t> counts;  // none: no ribbon
  };
  // An apex alone makes no ribbon, so the first case expects none despite its anchor. With one
  // edge the apex comes first as a single point; without an apex the missing edge stays as a list
  // of zero points.
  const Case cases[] = {
      {"no edges", false, false, true, {}},
      {"two edges", true, true, false, {3, 3}},
      {"one edge and the apex", true, false, true, {1, 3}},
      {"one edge, no apex", false, true, false, {0, 3}},
  };
  const MapDataPoints edge = {{116.0, 39.0, 1}, {116.1, 39.0, 1}, {116.2, 39.0, 1}};
  for (const Case& c : cases) {
    auto band = vitrel::MakeSmart<LineSurfaceData>();
    if (c.first) band->firstLine = edge;
    if (c.second) band->secondLine = edge;
    band->hasAnchor = c.anchor;
    band->anchor = {116.1, 39.1, 0};
    MapPolygonComponent component(band, Styles(&asked, &answer, 0xFF0000FFu));
    EXPECT_TRUE(component.isBand()) << c.what;
    // A band starts out not ready even when its style exists, because nobody has asked for it yet.
    EXPECT_FALSE(component.isReady()) << c.what;
    if (c.counts.empty()) {
      EXPECT_EQ(component.ribbon(), nullptr) << c.what;
      // Without a ribbon the request fails before the source is reached, although answer is true.
      EXPECT_FALSE(component.UpdateStyleData(-1)) << c.what;
      continue;
    }
    ASSERT_NE(component.ribbon(), nullptr) << c.what;
    EXPECT_EQ(component.ribbon()->counts(), c.counts) << c.what;
    // Lifted above the edge's height.
    EXPECT_NEAR(component.ribbon()->points().back().z, 1 * kHeightToWorldScale + kBandHeightLift, 1e-9) << c.what;
    EXPECT_TRUE(component.UpdateStyleData(-1)) << c.what;
    EXPECT_TRUE(component.isReady()) << c.what;
    EXPECT_EQ(component.ribbon()->getColor(), 0xFF0000FFu) << c.what;
    vitrel::LayoutParameter layout;
    component.setViewState(View(15));
    component.update(&layout);
    ASSERT_TRUE(component.ribbon()->isBuilt()) << c.what;
    // Each shape must come out as a single mesh part, including the one whose first list is empty.
    EXPECT_EQ(component.ribbon()->strategies().mesh->parts().size(), 1u) << c.what;
  }
  // A band whose line style is gone is not drawn.
  auto band = vitrel::MakeSmart<LineSurfaceData>();
  band->firstLine = edge;
  band->secondLine = edge;
  MapPolygonComponent component(band, Styles(&asked, &answer, 0xFF0000FFu));
  EXPECT_TRUE(component.UpdateStyleData(-1));
  answer = false;
  // The ribbon itself still exists after the refusal; only readiness is withdrawn, which is what
  // stops update from drawing it.
  EXPECT_FALSE(component.UpdateStyleData(-1));
  EXPECT_FALSE(component.isReady());
}

// Follows animated values from the attributes into the component's own scale and opacity, and
// checks that the flags decide when they are read.
TEST(MapPolygonComponentTest, AnimatedScaleAndOpacityReachTheBuilders) {
  int32_t asked = 0;
  bool answer = true;
  MapPolygonComponent c(Square(), Styles(&asked, &answer, 0xFF00FF00u));
  c.createAnimationAttributes();
  AnimationAttribute* scale = c.findAnimationAttribute(kPolygonScaleAttribute);
  AnimationAttribute* opacity = c.findAnimationAttribute(kPolygonOpacityAttribute);
  ASSERT_TRUE(scale && opacity);
  EXPECT_FLOAT_EQ(opacity->getValue(), 1.0f);
  scale->setScale(1, 2, 3);
  // The test sets the flag itself, since applyAnimationAttributes skips an attribute whose flags
  // are 0.
  scale->setFlag(kAnimAttrFlagScale);
  opacity->setValue(0.25f);
  opacity->setFlag(kAnimAttrFlagScalarA);
  c.applyAnimationAttributes();
  // The mean of 1, 2 and 3.
  EXPECT_DOUBLE_EQ(c.scale(), 2.0);
  EXPECT_DOUBLE_EQ(c.opacity(), 0.25);
  EXPECT_EQ(scale->getFlags(), 0);
  // Unchanged attributes are not read again.
  opacity->setValue(0.75f);
  // The value was changed to 0.75 without setting a flag, so the component keeps the 0.25 it read
  // before.
  c.applyAnimationAttributes();
  EXPECT_DOUBLE_EQ(c.opacity(), 0.25);
}

TEST(MapGroundOverlayComponentTest, OpacityLevelsAreClampedAndTheImageIsAskedPerLayout) {
  struct Level {
    float zoom;
    int32_t want;
  };
  // Covers truncation, the last level, a zoom past it, a negative one and NaN, which fails every
  // comparison and must end at 0.
  for (const Level& l : {Level{15.7f, 15}, Level{21.0f, 21}, Level{25.0f, 21}, Level{-3.0f, 0},
                         Level{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    EXPECT_EQ(FlatOpacityLevel(l.zoom), l.want) << l.zoom;
  }
  auto data = vitrel::MakeSmart<GroundOverlayData>();
  data->imageName = "ground.png";
  data->west = 116.0;
  data->south = 39.0;
  data->east = 116.1;
  data->north = 39.1;
  // Only the last level is changed, so the colour check below passes only if zoom 23 is clamped to
  // level 21.
  data->levelOpacity[21] = 0.5f;
  data->setZoomRange(3, 22);
  int32_t asked = 0;
  std::string name;
  // The callback returns no texture, which must neither stop the layout nor keep the next update
  // from asking again.
  MapGroundOverlayComponent c(data, [&](vitrel::Framework*, const std::string& n) {
    ++asked;
    name = n;
    return vitrel::SmartPtr<vitrel::Texture>();
  });
  EXPECT_EQ(c.getKind(), kMapComponentKindGroundOverlay);
  const double* r = c.quad().getRect();
  // West and east, north and south must end up as ordered minimum and maximum corners.
  EXPECT_LT(r[0], r[2]);
  EXPECT_LT(r[1], r[3]);
  // The zoom is truncated before the range test: 22.5 counts as 22 and is inside 3..22, while 2.9
  // counts as 2 and is outside.
  EXPECT_TRUE(c.isInView(22.5f));
  EXPECT_FALSE(c.isInView(2.9f));
  vitrel::LayoutParameter layout;
  c.setViewState(View(23));
  c.update(&layout);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(name, "ground.png");
  // Past level 21 the last level's opacity holds.
  EXPECT_EQ(c.quad().getColor(), 0x7FFFFFFFu);
  c.createAnimationAttributes();
  AnimationAttribute* opacity = c.findAnimationAttribute(kGroundOverlayOpacityAttribute);
  ASSERT_NE(opacity, nullptr);
  // Creating the attributes adds the opacity one without a state attribute beside it.
  EXPECT_EQ(c.findAnimationAttribute(kAnimAttrKeyState), nullptr);
  opacity->setValue(0.0f);
  opacity->setFlag(kAnimAttrFlagScalarA);
  c.update(&layout);
  // A fully transparent image is still laid out, so its texture is requested a second time.
  EXPECT_EQ(asked, 2);
  // Opacity 0 clears just the alpha byte; the white in the colour bytes stays.
  EXPECT_EQ(c.quad().getColor(), 0x00FFFFFFu);
}

}  // namespace
}  // namespace veld
