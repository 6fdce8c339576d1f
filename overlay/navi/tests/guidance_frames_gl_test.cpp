// Whole frames of the guidance drawings on headless Mesa (OpenGL ES 3),
// each compared with its checked-in reference image: the navigation line
// flat and, from its 3D points, under a camera pitched by 60 degrees; the
// lane band in its progress and dashed modes; the fine 3D turn arrow
// styled by JSON under a pitched camera. And the end line read back, on
// the plane and on a globe view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/overlay_view_3d.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/line/map_lane_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/map_navi_line_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace guidance_frames_test {
namespace {

constexpr int32_t kFrameSize = 96;
constexpr int32_t kLineTexture = 5;
constexpr int32_t kPitch = 60;

// The lane band's animation clock: its flow stands at its start in every
// frame, however long the machine takes between the set-up and the draw.
int64_t StillClockMs() { return 1000; }

class GuidanceFramesTest : public frame_test::OverlayItemsFrameTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenWithOverlay(kFrameSize, 17.0f)); }
  void ReleaseItems() override { items_.clear(); }
  // The view draws overlay items in 3D and its camera is pitched, or
  // neither.
  void Set3D(bool on) {
    ASSERT_TRUE(framework_.GetStateMachine()->SetBool(vitrel::kBoolStateHdModeShow, on));
    view_.frame.pitch = on ? static_cast<float>(kPitch) : 0.0f;
  }
  template <class Item>
  Item* Own() {
    auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<Item>>(0, false);
    Item* item = proxy->impl();
    item->setOwner(overlay_->getImpl());
    owned_.push_back(item);
    items_.push_back(MapOverlayItemWrap(proxy.Get()));
    return item;
  }
  // Lays `draw` out into a fresh queue and renders it.
  template <class Draw>
  std::vector<uint8_t> FrameOf(Draw draw, size_t* queued = nullptr) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    draw(&layout);
    layout.SetQueues(nullptr, nullptr);
    if (queued != nullptr) *queued = queue.Size();
    return Render(queue);
  }

  std::vector<MapOverlayItemWrap> items_;
};

TEST_F(GuidanceFramesTest, NavigationLineFlatAndFromItsHeightsAtPitch60) {
  // A white texture, tinted by the line's colours: a blue fill over a dark
  // border.
  AddTexture(kLineTexture, std::vector<uint8_t>(4, 255), 1, 1);
  MapNaviLineOverlayItem* line = Own<MapNaviLineOverlayItem>();
  line->setWidths(8, 2);
  line->setColors(static_cast<int32_t>(0xFF3080FFu), static_cast<int32_t>(0xFF102040u));
  line->Options().setFillColorFlag(true);
  PolylineTexturePair textures;
  textures.lineTextureId = kLineTexture;
  textures.borderTextureId = kLineTexture;
  line->Textures().setLineTextures(textures);
  PolylineTextureLayout layout;
  layout.uB = layout.vB = 1.0f;
  layout.repeatLength = 16.0f;
  line->setTextureLayout(layout);
  // From the bottom left up to the right; the 3D points climb by 16.
  const std::vector<Coord3D<double>> flat = {World(24, 76), World(42, 54), World(56, 48), World(74, 22)};
  std::vector<Coord3D<double>> raised = flat;
  for (size_t i = 0; i < raised.size(); ++i) raised[i].z = 16.0 * static_cast<double>(i) / 3.0;
  line->setPoints(flat.data(), static_cast<int32_t>(flat.size()), kOverlayCoordWorld20);
  line->setPoints3D(raised.data(), static_cast<int32_t>(raised.size()), kOverlayCoordWorld20);

  const struct {
    const char* name;
    bool in3D;
  } cases[] = {{"navi_line_flat", false}, {"navi_line_pitch60", true}};
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Set3D(c.in3D));
    line->setMeshValid(false);
    ASSERT_TRUE(line->recalculate(&view_, ViewDrawsOverlaysIn3D(&view_))) << c.name;
    ASSERT_EQ(line->is3DMode(), c.in3D) << c.name;
    line->updateRenderParams(&view_);
    size_t queued = 0;
    const std::vector<uint8_t> image = FrameOf(
        [&](vitrel::LayoutParameter* frame) {
          line->LayoutLine(&view_, frame, true);
          line->LayoutLine(&view_, frame, false);
        },
        &queued);
    EXPECT_EQ(queued, 2u) << c.name << ": side and line pass";
    EXPECT_GT(Lit(image), 300) << c.name;
    ExpectReference(image, c.name);
  }
}

// The end line read back: from its start width at the end point to its end
// width at the car, so its lit column is about 4 pixels high near the
// first point and about 16 near the last, and in between in the middle.
TEST_F(GuidanceFramesTest, TheEndLineTapersFromItsStartWidthToItsEndWidth) {
  AddTexture(kLineTexture, std::vector<uint8_t>(4, 255), 1, 1);
  MapNaviLineOverlayItem* line = Own<MapNaviLineOverlayItem>();
  line->setColors(static_cast<int32_t>(0xFFFFFFFFu), static_cast<int32_t>(0xFFFFFFFFu));
  line->Options().setFillColorFlag(true);
  line->setLineTexture(kLineTexture, -1);
  const std::vector<Coord3D<double>> ends = {World(12, 48), World(84, 48)};
  line->setEndPoints(ends.data(), kOverlayCoordWorld20);
  line->setLineWidths(4.0f, 16.0f);
  ASSERT_NO_FATAL_FAILURE(Set3D(false));
  ASSERT_TRUE(line->recalculate(&view_, false));
  line->updateRenderParams(&view_);
  const std::vector<uint8_t> image = FrameOf([&](vitrel::LayoutParameter* frame) {
    line->LayoutLine(&view_, frame, true);
    line->LayoutLine(&view_, frame, false);
  });
  auto litRows = [&](int x) {
    int rows = 0;
    for (int y = 0; y < kFrameSize; ++y) rows += At(image, x, y)[3] > 128 ? 1 : 0;
    return rows;
  };
  const int nearStart = litRows(16);
  const int middle = litRows(48);
  const int nearEnd = litRows(80);
  EXPECT_NEAR(nearStart, 5, 2);
  EXPECT_NEAR(middle, 10, 2);
  EXPECT_NEAR(nearEnd, 15, 2);
}

// A frame view over a working camera set, shown on the globe: its posture
// and its globe state are the set's, its render environment the frame's.
class GlobeFrameView : public frame_test::FrameView {
 public:
  GlobeFrameView() : rig(kFrameSize, kFrameSize) {
    rig->setZoomLevel(17.0f);
    rig->setMapCenter(kGlobeCentre, kGlobeCentre, 0.0);
    rig->recalculate();
    rig->state().switchCameraScene(kPostureSceneIndoor);
    rig->refreshCamera();
  }
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  static constexpr double kGlobeCentre = 100000000.0;
  maptest::MapPostureRig rig;
};

// The end line on a globe view, read back: it is drawn where the posture
// projects it, from its start width to its end width across.
TEST_F(GuidanceFramesTest, OnTheGlobeTheEndLineIsDrawnAlongItsProjectedPathAndTapers) {
  GlobeFrameView globe;
  globe.framework = &framework_;
  ASSERT_TRUE(globe.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  vitrel::SmartPtr<vitrel::Texture> white =
      frame_test::NearestTexture(rs_.Get(), std::vector<uint8_t>(4, 255).data(), 1, 1);
  ASSERT_TRUE(white);
  globe.textures->textures[kLineTexture] = vitrel::MakeSmart<frame_test::ReadyTexture>(white);
  overlay_->getImpl()->setMapView(&globe);
  MapNaviLineOverlayItem* line = Own<MapNaviLineOverlayItem>();
  line->setColors(static_cast<int32_t>(0xFFFFFFFFu), static_cast<int32_t>(0xFFFFFFFFu));
  line->Options().setFillColorFlag(true);
  line->setLineTexture(kLineTexture, -1);
  // West to east through the view's centre, about 70 pixels of the plane.
  const double c = GlobeFrameView::kGlobeCentre;
  const Coord3D<double> ends[2] = {{c - 280.0, c, 0.0}, {c + 280.0, c, 0.0}};
  line->setEndPoints(ends, kOverlayCoordWorld20);
  line->setLineWidths(4.0f, 16.0f);
  ASSERT_TRUE(line->recalculate(&globe, false));
  ASSERT_TRUE(line->LineQueues().builtOnGlobe());
  line->updateRenderParams(&globe);
  const std::vector<uint8_t> image = FrameOf([&](vitrel::LayoutParameter* frame) {
    line->LayoutLine(&globe, frame, true);
    line->LayoutLine(&globe, frame, false);
  });
  overlay_->getImpl()->setMapView(&view_);
  // Where the posture shows the line's points at 1/8, 1/2 and 7/8 of it:
  // lit there, and lit across about as many pixels as the width there.
  IMapPosture* posture = globe.getPosture();
  auto screenOf = [&](double t, float* sx, float* sy) {
    double lon = 0.0, lat = 0.0, p[3];
    PixelToLonLat(20, ends[0].x + (ends[1].x - ends[0].x) * t, c, lon, lat);
    LonLatToSphere(lon, lat, 0.0, kEarthRadius, p[0], p[1], p[2]);
    return posture->worldToScreen(p[0], p[1], p[2], *sx, *sy);
  };
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  ASSERT_TRUE(screenOf(0.0, &x0, &y0));
  ASSERT_TRUE(screenOf(1.0, &x1, &y1));
  // Across the line is the screen's y when the line runs more along its x.
  const bool alongX = fabsf(x1 - x0) >= fabsf(y1 - y0);
  const struct {
    double t;
    int width;
  } probes[] = {{0.125, 5}, {0.5, 10}, {0.875, 15}};
  int previous = 0;
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.t);
    float sx = 0.0f, sy = 0.0f;
    ASSERT_TRUE(screenOf(probe.t, &sx, &sy));
    const int x = static_cast<int>(sx);
    const int y = static_cast<int>(sy);
    ASSERT_TRUE(x > 0 && y > 0 && x < kFrameSize && y < kFrameSize) << x << ", " << y;
    EXPECT_GT(At(image, x, y)[3], 128) << x << ", " << y;
    int across = 0;
    for (int d = 0; d < kFrameSize; ++d) across += At(image, alongX ? x : d, alongX ? d : y)[3] > 128 ? 1 : 0;
    EXPECT_NEAR(across, probe.width, 3);
    EXPECT_GT(across, previous);
    previous = across;
  }
}

TEST_F(GuidanceFramesTest, LaneBandInItsProgressAndDashedModes) {
  std::vector<uint8_t> texels;
  // Two texels across the band: green on one rail, yellow on the other.
  for (const uint8_t rgba : {0, 255, 0, 255, 255, 255, 0, 255}) texels.push_back(rgba);
  AddTexture(kLineTexture, texels, 2, 1);
  MapLanePolylineOverlayItem* lane = Own<MapLanePolylineOverlayItem>();
  lane->setClock(&StillClockMs);
  lane->setLanePolylineTextureId(kLineTexture);
  // Two rails 20 px apart from x = 8 to 88 in steps of 10, bending down
  // after the middle; distances along the rails.
  LanePolylineVertexData data;
  for (int32_t rail = 0; rail < 2; ++rail) {
    for (int32_t i = 0; i <= 8; ++i) {
      const float bend = i > 4 ? 6.0f * static_cast<float>(i - 4) : 0.0f;
      data.positions.push_back({8.0f + 10.0f * i, rail * 20.0f + bend, 0.0f});
      data.texcoords.push_back({0.25f + 0.5f * static_cast<float>(rail), 0.5f});
      data.distances.push_back(10.0f * i);
    }
  }
  const Coord3D<double> anchor = World(0, 30);
  data.anchor[0] = anchor.x;
  data.anchor[1] = anchor.y;
  data.distancePair[0] = 40.0f;  // window
  data.distancePair[1] = 20.0f;  // current distance
  ASSERT_TRUE(lane->setLanePolylineVertexData(data));
  LaneFlowAlphaAnimationDesc flow;
  flow.params[0] = 1.0f;
  flow.params[1] = 1.0f;
  ASSERT_TRUE(lane->setFlowAlphaAnimationDesc(flow));

  const struct {
    const char* name;
    LanePolylineMode mode;
  } cases[] = {{"lane_band_progress", kLanePolylineModeProgress}, {"lane_band_dashed", kLanePolylineModeDashed}};
  for (const auto& c : cases) {
    lane->setLanePolylineMode(c.mode);
    size_t queued = 0;
    const std::vector<uint8_t> image = FrameOf(
        [&](vitrel::LayoutParameter* frame) {
          lane->recalculate(&view_, false);
          lane->Layout(frame);
        },
        &queued);
    ASSERT_GE(queued, 1u) << c.name;
    EXPECT_GT(Lit(image), 200) << c.name;
    ExpectReference(image, c.name);
  }
}

// Blue surface, light blue borders, grey walls, a dark shadow cast to the
// right; 12 pixels wide with a head twice that.
const char kFineFrameStyle[] =
    R"([{"type":0,"width":12,"headWidthRate":2,"headAngle":60,"hang":0,"height":0.3,)"
    R"("purfleWidthRatio1":0.15,"purfleWidthRatio2":0.1,"shadowPurfleWidthRatio":0.2,)"
    R"("surfaceColor":"ff2060e0","purfleColor1":"ffa0c8ff","purfleColor2":"ff80b0ff",)"
    R"("wallColor":"ff707888","shadowColor":"80000000","shadowAngle":90,"shadowOffsetRate":0.4,)"
    R"("level":[17]}])";

TEST_F(GuidanceFramesTest, FineTurnArrowAtPitch60) {
  ASSERT_NO_FATAL_FAILURE(Set3D(true));
  // The same frame when its uploads take one render half each (as when
  // every half overruns its budget on a loaded machine).
  for (const int32_t budget : {1000, -1}) {
    uploadBudgetMs_ = budget;
    MapOverlayWrap arrows = CreateOverlayByType(kMapOverlayTypeArrow, false);
    ASSERT_TRUE(arrows);
    arrows->getImpl()->setMapView(&view_);
    MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypeArrow3D, 0, false);
    ASSERT_TRUE(wrap);
    ASSERT_TRUE(arrows->addItem(wrap));
    auto* arrow = static_cast<MapArrow3DOverlayItem*>(wrap->getImpl());
    // Up the screen, then a right turn, 2 units above the ground.
    const Coord3D<double> points[] = {World(40, 78, 2), World(40, 52, 2), World(44, 46, 2), World(62, 42, 2)};
    arrow->setPoints(points, 4, kOverlayCoordWorld20);
    arrow->setPoints3D(points, 4, kOverlayCoordWorld20);
    arrow->setDrawFineArrow(true);
    const std::string style = kFineFrameStyle;
    arrow->setFineArrowStyleParam(reinterpret_cast<const uint8_t*>(style.data()), static_cast<uint32_t>(style.size()));

    size_t queued = 0;
    const std::vector<uint8_t> image = FrameOf([&](vitrel::LayoutParameter* frame) { arrow->Layout(frame); }, &queued);
    EXPECT_EQ(arrow->getRecalculateStatus(), kArrowMeshFine3D) << budget;
    EXPECT_EQ(queued, 3u) << "shadow, wall and surface; budget " << budget;
    EXPECT_GT(Lit(image), 400) << budget;
    ExpectReference(image, "fine_arrow_pitch60");
    arrows->getImpl()->clearAll();
    arrows->getImpl()->setMapView(nullptr);
  }
}

}  // namespace
}  // namespace guidance_frames_test
}  // namespace veld
