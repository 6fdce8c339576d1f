// The least forms of the marker, line, area and ground kinds: what the
// factory makes per type code, the marker's top level, the ground bearing
// and rectangle, and the line setters' change marks.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <typeinfo>

#include "OrvoCommon/gl_ground_overlay.h"
#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_kinds_factory.h"
#include "OrvoCommon/gl_particle_overlay.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/gl_sky_box_overlay.h"
#include "OrvoCommon/gl_tile_overlay_options.h"

namespace {

using namespace orvo_common;

// Each row is checked against both halves of what the factory makes for a code. A dynamic_cast row
// accepts the named class or anything derived from it; a typeid row demands exactly the base
// class, so it fails as soon as the factory returns a subclass for that code.
TEST(GLOverlayKindsFactoryTest, KindsByTypeCode) {
  struct Case {
    int32_t code;
    // Lambdas without captures convert to this plain function pointer. The typeid rows dereference
    // their arguments, so a predicate may run only after both pointers are known to be non-null.
    bool (*isKind)(GLOverlayOptions*, GLOverlay*);
  };
  const Case cases[] = {
      {kTypeMarker,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLMarkerOptions*>(o) != nullptr && dynamic_cast<GLMarkerOverlay*>(v) != nullptr;
       }},
      {kTypePolyline,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLPolylineOptions*>(o) != nullptr && dynamic_cast<GLPolylineOverlay*>(v) != nullptr;
       }},
      {kTypeArc,
       [](GLOverlayOptions* o, GLOverlay* v) {
         // Arcs share the polyline classes, so this predicate cannot tell the two apart; the
         // TypeCode comparison in the loop below does.
         return dynamic_cast<GLPolylineOptions*>(o) != nullptr && dynamic_cast<GLPolylineOverlay*>(v) != nullptr;
       }},
      {kTypePolygon,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLPolygonOptions*>(o) != nullptr && dynamic_cast<GLPolygonOverlay*>(v) != nullptr;
       }},
      {kTypeCircle,
       [](GLOverlayOptions* o, GLOverlay* v) {
         // Circles share the polygon classes in the same way, and again only the reported code
         // differs.
         return dynamic_cast<GLPolygonOptions*>(o) != nullptr && dynamic_cast<GLPolygonOverlay*>(v) != nullptr;
       }},
      {kTypeGround,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLGroundOverlayOptions*>(o) != nullptr && dynamic_cast<GLGroundOverlay*>(v) != nullptr;
       }},
      {kTypeHeatMap,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLHeatMapOptions*>(o) != nullptr && dynamic_cast<GLHeatMapOverlay*>(v) != nullptr;
       }},
      {kTypeHeatMapGrid,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLHeatMapGridLayerOptions*>(o) != nullptr &&
                dynamic_cast<GLHeatMapGridOverlay*>(v) != nullptr;
       }},
      {kTypeMultiPoint,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLMultiPointOptions*>(o) != nullptr && dynamic_cast<GLMultiPointOverlay*>(v) != nullptr;
       }},
      {kTypeNavigateArrow,
       [](GLOverlayOptions* o, GLOverlay* v) {
         // A dynamic_cast to the base would succeed for every options class, so typeid is what
         // proves that no special options are made here.
         return typeid(*o) == typeid(GLOverlayOptions) && dynamic_cast<GLNavigateArrowOverlay*>(v) != nullptr;
       }},
      {kTypeModel,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GL3DModelOptions*>(o) != nullptr && typeid(*v) == typeid(GLOverlay);
       }},
      {kTypeGltf,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLTFOverlayOptions*>(o) != nullptr && typeid(*v) == typeid(GLOverlay);
       }},
      // The tiles' overlays are the SDK tiles' module's: here the plain one.
      {kTypeTile,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLTileOverlayOptions*>(o) != nullptr && typeid(*v) == typeid(GLOverlay);
       }},
      {kTypeTerrain,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return typeid(*o) == typeid(GLOverlayOptions) && typeid(*v) == typeid(GLOverlay);
       }},
      {kTypeVectorTile,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLMVTTileOptions*>(o) != nullptr && typeid(*v) == typeid(GLOverlay);
       }},
      {kTypeModelTile,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GL3DModelTileOptions*>(o) != nullptr && typeid(*v) == typeid(GLOverlay);
       }},
      {kTypeBuilding,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return typeid(*o) == typeid(GLOverlayOptions) && dynamic_cast<GLBuildingOverlay*>(v) != nullptr;
       }},
      {kTypeContourLine,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return dynamic_cast<GLContourLineOptions*>(o) != nullptr && typeid(*v) == typeid(GLOverlay);
       }},
      {kTypeParticle,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return typeid(*o) == typeid(GLOverlayOptions) && dynamic_cast<GLParticleOverlay*>(v) != nullptr;
       }},
      // No options class reports the sky box's code: the base options.
      {kTypeSkyBox,
       [](GLOverlayOptions* o, GLOverlay* v) {
         return typeid(*o) == typeid(GLOverlayOptions) && dynamic_cast<GLSkyBoxOverlay*>(v) != nullptr;
       }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GLOverlayOptions> options = CreateOptionsOfTypeCode(c.code);
    std::unique_ptr<GLOverlay> overlay = CreateOverlayOfTypeCode(c.code);
    // ASSERT leaves the whole test on a null, since the lines below dereference both objects; the
    // codes after a failing one are then not tried.
    ASSERT_NE(options, nullptr) << c.code;
    ASSERT_NE(overlay, nullptr) << c.code;
    EXPECT_EQ(options->TypeCode(), c.code);
    EXPECT_TRUE(c.isKind(options.get(), overlay.get())) << c.code;
  }
  // An unknown code must give null from both functions. That differs from kTypeTerrain, where two
  // plain base objects are the valid answer.
  for (int32_t unknown : {0, 1, 4, 14, 23, 25, 27, -5}) {
    EXPECT_EQ(CreateOptionsOfTypeCode(unknown), nullptr) << unknown;
    EXPECT_EQ(CreateOverlayOfTypeCode(unknown), nullptr) << unknown;
  }
}

TEST(GLMarkerOptionsTest, DefaultsAndTheTopLevel) {
  GLMarkerOptions marker;
  EXPECT_EQ(marker.GetLevel(), kMarkerDefaultLevel);
  EXPECT_FLOAT_EQ(marker.AnchorU(), 0.5f);
  EXPECT_FLOAT_EQ(marker.AnchorV(), 1.0f);
  EXPECT_EQ(marker.Period(), 20);
  EXPECT_FLOAT_EQ(marker.Alpha(), 1.0f);
  // Level 4 is the value each later step expects to get back, so the test stops if it is refused.
  ASSERT_TRUE(marker.SetLevel(4));
  // The largest z index lifts the marker to the top level without losing the 4 set before it.
  marker.SetZIndex(INT32_MAX);
  EXPECT_EQ(marker.GetLevel(), kMarkerTopLevel);
  marker.SetZIndex(3);
  EXPECT_EQ(marker.GetLevel(), 4);  // the level before the top comes back
  marker.SetTop(true);
  // A z index of 5 alone would give level 4, as 3 did above; here the flag outranks it.
  marker.SetZIndex(5);
  EXPECT_EQ(marker.GetLevel(), kMarkerTopLevel);  // the top flag holds it there
  // With the flag cleared and the z index at 5, neither reason for the top level is left, so the
  // stored 4 shows again.
  marker.SetTop(false);
  EXPECT_EQ(marker.GetLevel(), 4);
  marker.SetPosition(100.0, 200.0);
  EXPECT_FALSE(marker.IntersectsView(GLOverlayOptions::Rect{0, 0, 10, 10}));
  // Taken as left, top, width and height, this view spans x 50 to 150 and y 150 to 250, which
  // holds the marker at (100, 200); the view before it ends at 10 on both axes.
  EXPECT_TRUE(marker.IntersectsView(GLOverlayOptions::Rect{50, 150, 100, 100}));
}

TEST(GLGroundOverlayTest, BearingIntoOneTurnAndRectangleOfCorners) {
  struct Case {
    double in, out;
  };
  // -90 gains a turn to give 270, and 725 loses two to give 5. The last row is a rounding trap:
  // -1e-14 + 360 is exactly 360.0 in a double, so adding a turn is not enough and the result must
  // still be brought to 0.
  for (const Case& c : {Case{0, 0}, Case{-90, 270}, Case{360, 0}, Case{725, 5}, Case{-1e-14, 0}}) {
    GLGroundOverlay ground;
    ground.SetBearing(c.in);
    EXPECT_NEAR(ground.Bearing(), c.out, 1e-9) << c.in;
    EXPECT_LT(ground.Bearing(), 360.0) << c.in;
  }
  GLGroundOverlay ground;
  ground.SetBearing(10.0);
  const int64_t redraws = ground.RedrawRequests();
  ground.SetBearing(10.00000001);  // within the tolerance: nothing changes
  EXPECT_EQ(ground.RedrawRequests(), redraws);
  ground.SetBearing(std::numeric_limits<double>::quiet_NaN());
  // The exact comparison covers both calls above: neither the NaN nor the nearly equal 10.00000001
  // replaced the stored 10.
  EXPECT_EQ(ground.Bearing(), 10.0);

  GLGroundOverlayOptions options;
  // The two corners come with x running backwards, 300 then 100. The smaller x becomes the left
  // side and the width stays positive, 300 - 100 = 200.
  options.SetBounds(300, 50, 100, 250);
  EXPECT_TRUE(options.BoundsChanged());
  EXPECT_EQ(options.GetBounds().left, 100);
  EXPECT_EQ(options.GetBounds().top, 50);
  EXPECT_EQ(options.GetBounds().width, 200);
  EXPECT_EQ(options.GetBounds().height, 200);
}

TEST(GLPolylineOptionsTest, CrossesTheWorldEdgeOnlyPastIt) {
  const double w = orvo_common::kWorldWidthLevel20;
  struct Case {
    double fromX;
    double toX;
    bool crosses;
  };
  // The edge itself still counts as inside: a line ending at w does not cross, one ending at w + 1
  // does.
  for (const Case& c : {Case{w - 100.0, w - 1.0, false}, Case{w - 100.0, w, false}, Case{w - 100.0, w + 1.0, true},
                        Case{10.0, 20.0, false}}) {
    GLPolylineOptions line(orvo_common::kTypePolyline);
    const double xy[] = {c.fromX, 5.0, c.toX, 6.0};
    // The count is in points, not doubles: two points are four values.
    line.SetPoints(xy, 2, true);
    EXPECT_EQ(line.CrossesWorldEdge(), c.crosses) << c.toX - w;
  }
}

TEST(GLLineOverlayTest, SettersRedrawOnlyOnChange) {
  GLPolylineOverlay line;
  line.SetWidth(3.0);
  line.SetColor(1, 0, 0, 1);
  // Read after the first width and colour are in place, so only the repeated calls below can move
  // the count.
  const int64_t redraws = line.RedrawRequests();
  line.SetWidth(3.0);
  line.SetColor(1, 0, 0, 1);
  // Erasing is off on a new line, so switching it off again is no change.
  line.SetErase(false, ColorF{}, nullptr);
  EXPECT_EQ(line.RedrawRequests(), redraws);
  line.SetErase(true, ColorF{}, nullptr);
  EXPECT_EQ(line.RedrawRequests(), redraws + 1);
  EXPECT_EQ(line.GetWidth(), 3.0);
  // The width mark from the first SetWidth is still set here; the repeated call with the same
  // value did not clear it.
  EXPECT_NE(line.ShapeDirtyBits() & orvo_common::kShapeDirtyWidth, 0u);
}

}  // namespace
