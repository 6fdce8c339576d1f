// The coloured line and the lane band drawn by a real pipeline frame on a
// headless OpenGL ES 3 context (Mesa): the line shows each point's colour
// where its points project and nothing beside it; the lane band shows its
// texture over the band, and in the progress mode only inside the window.
// A coloured route built in globe mode (earth-centred points) shows its
// colour where its points project for the cameras of two maps over the
// globe.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/line/map_lane_polyline_overlay_item.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/route_line_builders.h"
#include "overlay/line/route_line_constants.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace color_lines_gl_test {
namespace {

constexpr int32_t kSize = 96;
constexpr int32_t kTextureId = 5;

using Pixel = std::vector<int>;

// The frame fixture's view at zoom 16 (the line renderers read the exposure
// gain from its state tables).
class ColorLinesGlTest : public frame_test::OverlayItemsFrameTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenWithOverlay(kSize, 16.0f)); }
  void ReleaseItems() override {
    line_.Reset();
    lane_.Reset();
  }

  // A w x h texture of one RGBA colour, nearest and clamped, under kTextureId.
  void AddTexture(const uint8_t rgba[4], int32_t w = 1, int32_t h = 1) {
    std::vector<uint8_t> texels;
    for (int32_t i = 0; i < w * h; ++i) texels.insert(texels.end(), rgba, rgba + 4);
    OverlayFrameTest::AddTexture(kTextureId, texels, w, h);
  }

  vitrel::SmartPtr<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>> line_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>> lane_;
};

TEST_F(ColorLinesGlTest, ColouredLineShowsEachPointsColourWhereItProjects) {
  const uint8_t white[4] = {255, 255, 255, 255};
  AddTexture(white);
  line_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>>(0, false);
  MapPolyline3DColorOverlayItem* item = line_->impl();
  item->setOwner(overlay_->getImpl());
  owned_.push_back(item);
  item->setWidths(10, 0);
  item->Options().setFillColorFlag(false);
  PolylineTexturePair textures;
  textures.lineTextureId = kTextureId;
  textures.borderTextureId = kTextureId;
  item->Textures().setLineTextures(textures);
  PolylineTextureLayout layout;
  layout.uB = layout.vB = 1.0f;
  layout.repeatLength = 10.0f;
  item->setTextureLayout(layout);
  // Left to right across the view at row 48: red, red, blue, blue.
  const std::vector<Coord3D<double>> points = {World(8, 48), World(30, 48), World(66, 48), World(88, 48)};
  item->setPoints(points.data(), 4, kOverlayCoordWorld20);
  const int32_t colors[4] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFFFF0000u),
                             static_cast<int32_t>(0xFF0000FFu), static_cast<int32_t>(0xFF0000FFu)};
  item->setColors(colors, colors, 4);
  item->setColorGradientEnabled(false);
  ASSERT_TRUE(item->recalculate(&view_, false));
  ASSERT_TRUE(item->isColorBuilderInUse());
  item->updateRenderParams(&view_);

  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter frame(&framework_);
  frame.BeginFrame();
  frame.SetQueues(&queue, &queue);
  item->LayoutLine(&view_, &frame, false);
  frame.SetQueues(nullptr, nullptr);
  ASSERT_GE(queue.Size(), 1u);
  const std::vector<uint8_t> image = Render(queue);

  const Pixel red = At(image, 18, 48);
  const Pixel blue = At(image, 78, 48);
  EXPECT_GT(red[0], 200) << "red where the red points lie";
  EXPECT_LT(red[2], 60);
  EXPECT_GT(blue[2], 200) << "blue where the blue points lie";
  EXPECT_LT(blue[0], 60);
  EXPECT_GT(At(image, 18, 45)[3], 200) << "within half the width";
  EXPECT_EQ(At(image, 18, 40), (Pixel{0, 0, 0, 0})) << "beyond the width";
  EXPECT_EQ(At(image, 78, 56), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(At(image, 48, 20), (Pixel{0, 0, 0, 0})) << "off the line";
  EXPECT_EQ(At(image, 1, 48), (Pixel{0, 0, 0, 0})) << "before the first point";
  EXPECT_EQ(At(image, 94, 48), (Pixel{0, 0, 0, 0})) << "past the last point";
}

TEST_F(ColorLinesGlTest, LaneBandDrawsItsTextureAndTheProgressWindow) {
  const uint8_t green[4] = {0, 255, 0, 255};
  AddTexture(green);
  lane_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>>(0, false);
  MapLanePolylineOverlayItem* item = lane_->impl();
  item->setOwner(overlay_->getImpl());
  owned_.push_back(item);
  item->setLanePolylineTextureId(kTextureId);
  // Two rails 16 px apart from x = 8 to x = 88 in steps of 10, distances
  // along x; the anchor at screen (0, 40).
  LanePolylineVertexData data;
  for (int32_t rail = 0; rail < 2; ++rail) {
    for (int32_t i = 0; i <= 8; ++i) {
      data.positions.push_back({8.0f + 10.0f * i, rail * 16.0f, 0.0f});
      data.texcoords.push_back({static_cast<float>(rail), 0.5f});
      data.distances.push_back(10.0f * i);
    }
  }
  const Coord3D<double> anchor = World(0, 40);
  data.anchor[0] = anchor.x;
  data.anchor[1] = anchor.y;
  data.distancePair[0] = 30.0f;  // window
  data.distancePair[1] = 20.0f;  // current distance: x from 28 to 58
  ASSERT_TRUE(item->setLanePolylineVertexData(data));

  auto frame = [&]() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    item->recalculate(&view_, false);
    item->Layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    return queue.Size() > 0 ? Render(queue) : std::vector<uint8_t>();
  };

  item->setLanePolylineMode(kLanePolylineModeSolid);
  std::vector<uint8_t> image = frame();
  ASSERT_FALSE(image.empty());
  for (int x : {12, 48, 84}) EXPECT_EQ(At(image, x, 48), (Pixel{0, 255, 0, 255})) << "solid band at " << x;
  EXPECT_EQ(At(image, 48, 30), (Pixel{0, 0, 0, 0})) << "beside the band";
  EXPECT_EQ(At(image, 4, 48), (Pixel{0, 0, 0, 0})) << "before its start";

  item->setLanePolylineMode(kLanePolylineModeProgress);
  image = frame();
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(At(image, 18, 48), (Pixel{0, 0, 0, 0})) << "behind the current distance";
  EXPECT_EQ(At(image, 40, 48)[1], 255) << "inside the window";
  EXPECT_EQ(At(image, 70, 48), (Pixel{0, 0, 0, 0})) << "past the window";

  // Dashed: every second quad (x 8-18, 28-38, ...), shaded at the full
  // factor when both flow parameters are 1.
  LaneFlowAlphaAnimationDesc flow;
  flow.params[0] = 1.0f;
  flow.params[1] = 1.0f;
  ASSERT_TRUE(item->setFlowAlphaAnimationDesc(flow));
  item->setLanePolylineMode(kLanePolylineModeDashed);
  image = frame();
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(At(image, 13, 48), (Pixel{0, 255, 0, 255})) << "quad 0";
  EXPECT_EQ(At(image, 23, 48), (Pixel{0, 0, 0, 0})) << "quad 1 is a gap";
  EXPECT_EQ(At(image, 33, 48), (Pixel{0, 255, 0, 255})) << "quad 2";
  EXPECT_EQ(At(image, 43, 48), (Pixel{0, 0, 0, 0})) << "quad 3 is a gap";

  // Mode 0 queues nothing.
  item->setLanePolylineMode(kLanePolylineModeNone);
  EXPECT_TRUE(frame().empty());
}

// A map's camera over the globe: it looks straight down at `anchor` (an
// earth-centred point) from `height` metres, turned so that screen up is
// `bearing` degrees clockwise from north, with a 45-degree field. The line
// renderers take the map centre off the model matrix, so the matrix works
// on positions relative to the anchor; one pixel at the ground is
// `metresPerPixel`.
class GlobeCameraPosture : public frame_test::FramePosture {
 public:
  void Aim(const double at[3], double height, double bearing, int32_t side) {
    for (int i = 0; i < 3; ++i) anchor[i] = at[i];
    const double r = sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
    const double up[3] = {at[0] / r, at[1] / r, at[2] / r};
    // The globe's points are (cos lat sin lon, cos lat cos lon, sin lat):
    // east = up x pole, north = east x up.
    double east[3] = {up[1], -up[0], 0.0};
    const double e = sqrt(east[0] * east[0] + east[1] * east[1]);
    east[0] /= e;
    east[1] /= e;
    const double north[3] = {east[1] * up[2] - east[2] * up[1], east[2] * up[0] - east[0] * up[2],
                             east[0] * up[1] - east[1] * up[0]};
    const double b = bearing * 3.14159265358979 / 180.0;
    for (int i = 0; i < 3; ++i) {
      screenUp[i] = cos(b) * north[i] + sin(b) * east[i];
      screenRight[i] = cos(b) * east[i] - sin(b) * north[i];
      this->up[i] = up[i];
    }
    eyeHeight = height;
    f = 1.0 / tan(22.5 * 3.14159265358979 / 180.0);
    metresPerPixel = static_cast<float>(2.0 * height / (f * side));
    this->side = side;
  }
  // Clip coordinates of a point relative to the anchor.
  void Clip(const double p[3], double out[4]) const {
    const double d[3] = {p[0] - up[0] * eyeHeight, p[1] - up[1] * eyeHeight, p[2] - up[2] * eyeHeight};
    const double xv = d[0] * screenRight[0] + d[1] * screenRight[1] + d[2] * screenRight[2];
    const double yv = d[0] * screenUp[0] + d[1] * screenUp[1] + d[2] * screenUp[2];
    const double zv = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
    const double n = eyeHeight / 10.0, far = eyeHeight * 10.0;
    out[0] = f * xv;
    out[1] = f * yv;
    out[2] = (far + n) / (n - far) * zv + 2.0 * far * n / (n - far);
    out[3] = -zv;
  }
  // The screen pixel (top-left origin) of an earth-centred point.
  void Screen(const double p[3], double* sx, double* sy) const {
    const double rel[3] = {p[0] - anchor[0], p[1] - anchor[1], p[2] - anchor[2]};
    double c[4];
    Clip(rel, c);
    *sx = (c[0] / c[3] + 1.0) * 0.5 * side;
    *sy = (1.0 - c[1] / c[3]) * 0.5 * side;
  }
  bool getMapCenter(double& x, double& y) const override {
    x = anchor[0];
    y = anchor[1];
    return true;
  }
  bool getMapCenter(double& x, double& y, double& z) const override {
    x = anchor[0];
    y = anchor[1];
    z = anchor[2];
    return true;
  }
  float getPixelUnit() const override { return metresPerPixel; }
  void getViewProjectionMatrix(float out[16]) override {
    // Column j is the clip position of unit vector j (the map is linear).
    for (int col = 0; col < 4; ++col) {
      const double unit[3] = {col == 0 ? 1.0 : 0.0, col == 1 ? 1.0 : 0.0, col == 2 ? 1.0 : 0.0};
      const double zero[3] = {0.0, 0.0, 0.0};
      double c[4], o[4];
      Clip(zero, o);
      Clip(unit, c);
      for (int row = 0; row < 4; ++row) out[col * 4 + row] = static_cast<float>(col == 3 ? o[row] : c[row] - o[row]);
    }
  }

  double anchor[3] = {0.0, 0.0, 0.0};
  double up[3] = {0.0, 0.0, 1.0};
  double screenUp[3] = {0.0, 1.0, 0.0};
  double screenRight[3] = {1.0, 0.0, 0.0};
  double eyeHeight = 1000.0;
  double f = 1.0;
  float metresPerPixel = 1.0f;
  int32_t side = 0;
};

class GlobeFrameView : public frame_test::FrameView {
 public:
  IMapViewPosture* getPosture() const override { return const_cast<GlobeCameraPosture*>(&globe); }
  GlobeCameraPosture globe;
};

// The earth-centred point of a level-20 world point on the ground.
void GlobePoint(double x, double y, double out[3]) {
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, x, y, lon, lat);
  LonLatToSphere(lon, lat, 0.0, kEarthRadius, out[0], out[1], out[2]);
}

// A route of the fixture city's area (level-20 world units, on the float
// grid of 16 these coordinates have) built in globe mode, subdivided, and
// drawn by the four-stream line renderer for two maps, each with a camera
// of its own: one north up from 720 m, one turned 90 degrees from 1000 m.
// Each frame shows the route's colour where the route's points and the
// middles of its legs project, and nothing well beside the route.
TEST_F(ColorLinesGlTest, GlobeModeRouteShowsItsColourWhereItProjectsOnTwoMaps) {
  const uint8_t white[4] = {255, 255, 255, 255};
  AddTexture(white);
  constexpr uint32_t kRouteColor = 0xFFE01E1Eu;
  // An L: east 3200 units, then south 2400 (about 360 m and 270 m).
  const double route[3][2] = {{219000000.0, 101000000.0}, {219003200.0, 101000000.0}, {219003200.0, 101002400.0}};
  ColorRouteLineBuilder builder;
  builder.setWidth(10.0f);
  builder.setTextureLayout(0.0f, 0.0f, 1.0f, 1.0f, 10.0f);
  builder.mesh()->input.coord_mode = maco::kLineCoordGlobe;
  builder.mesh()->input.subdivide = true;
  builder.mesh()->input.max_piece_length = 500.0;
  builder.moveTo(false, kRouteColor, kRouteColor, route[0][0], route[0][1], 0.0, 0.0f);
  ASSERT_EQ(builder.lineTo(kRouteColor, kRouteColor, route[1][0], route[1][1], 0.0, 3200.0f), maco::kAddPointAppended);
  ASSERT_GE(builder.lineTo(kRouteColor, kRouteColor, route[2][0], route[2][1], 0.0, 5600.0f), maco::kAddPointNewLine);
  ASSERT_TRUE(builder.finish());

  OverlayLineMesh mesh;
  const int32_t entries[4] = {kLineMeshPositions, kLineMeshAttributes, kLineMeshTexCoords, kLineMeshExtraStream};
  const int32_t kinds[4] = {kRouteStreamPosition, kRouteStreamAttributes, kRouteStreamTexcoord, kRouteStreamColorA};
  for (int32_t s = 0; s < 4; ++s) {
    int32_t bytes = 0;
    mesh.data[entries[s]] = builder.getStream(kinds[s], bytes);
    mesh.sizes[entries[s]] = bytes;
    mesh.strides[entries[s]] = builder.getStride();
    ASSERT_NE(mesh.data[entries[s]], nullptr) << s;
  }
  int32_t indexBytes = 0;
  mesh.data[kLineMeshIndexes] = builder.getIndexes(indexBytes);
  mesh.sizes[kLineMeshIndexes] = indexBytes;
  mesh.vertexCount = builder.getVertexCount();
  mesh.indexCount = builder.getIndexCount();
  ASSERT_GT(mesh.indexCount, 0);

  // The route's middle, where both cameras look from.
  double middle[3];
  GlobePoint(219001600.0, 101001200.0, middle);
  struct Map {
    const char* name;
    double height;
    double bearing;
  };
  const Map maps[] = {{"map 0, north up", 720.0, 0.0}, {"map 1, east up", 1000.0, 90.0}};
  for (const Map& m : maps) {
    SCOPED_TRACE(m.name);
    GlobeFrameView view;
    view.framework = &framework_;
    view.globe.Aim(middle, m.height, m.bearing, kSize);
    OverlayLinePass pass;
    pass.texture = view_.textures->textures[kTextureId].Get();
    pass.colorFlag = true;
    vitrel::RefQueueSet queues;
    vitrel::LayoutParameter frame(&framework_);
    frame.BeginFrame();
    DrawLineMesh(&view, &frame, &queues, mesh, pass, vitrel::CommandToken());
    ASSERT_EQ(queues.Count(), 1u);
    vitrel::RefQueue<vitrel::Renderer> queue;
    for (size_t i = 0; i < queues.GetQueue()->Size(); ++i) queue.Push(queues.GetQueue()->GetAt(i));
    queues.Clear();
    const std::vector<uint8_t> image = Render(queue);

    // On the route: its points and the middles of its legs.
    const double along[5][2] = {{219000400.0, 101000000.0},
                                {219001600.0, 101000000.0},
                                {219003200.0, 101000000.0},
                                {219003200.0, 101001200.0},
                                {219003200.0, 101002000.0}};
    for (const auto& a : along) {
      double p[3], sx = 0.0, sy = 0.0;
      GlobePoint(a[0], a[1], p);
      view.globe.Screen(p, &sx, &sy);
      const Pixel c = At(image, static_cast<int>(sx), static_cast<int>(sy));
      EXPECT_GT(c[0], 200) << "on the route at " << sx << ", " << sy;
      EXPECT_LT(c[1], 60) << "on the route at " << sx << ", " << sy;
      EXPECT_GT(c[3], 200) << "on the route at " << sx << ", " << sy;
    }
    // Across each leg's middle the route is as wide on the screen as it is
    // wide in pixels (10), whichever way the camera turns: its side offset
    // lies in the ground, not partly along the up.
    const double legs[2][2][2] = {{{219001600.0, 101000000.0}, {219001700.0, 101000000.0}},
                                  {{219003200.0, 101001200.0}, {219003200.0, 101001300.0}}};
    for (const auto& leg : legs) {
      double a[3], b[3], ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
      GlobePoint(leg[0][0], leg[0][1], a);
      GlobePoint(leg[1][0], leg[1][1], b);
      view.globe.Screen(a, &ax, &ay);
      view.globe.Screen(b, &bx, &by);
      const double length = hypot(bx - ax, by - ay);
      ASSERT_GT(length, 0.0);
      const double nx = -(by - ay) / length, ny = (bx - ax) / length;
      int covered = 0;
      for (int k = -20; k <= 20; ++k) {
        const Pixel c = At(image, static_cast<int>(lround(ax + nx * k)), static_cast<int>(lround(ay + ny * k)));
        if (c[0] > 200 && c[3] > 200) ++covered;
      }
      EXPECT_GE(covered, 9) << "across the leg at " << ax << ", " << ay;
      EXPECT_LE(covered, 11) << "across the leg at " << ax << ", " << ay;
    }
    // Well beside the route: 900 units (about 100 m) off either leg, on
    // the inner side of the turn and beyond its outer side.
    const double off[3][2] = {{219001600.0, 101000900.0}, {219001600.0, 100999100.0}, {219004100.0, 101001200.0}};
    for (const auto& a : off) {
      double p[3], sx = 0.0, sy = 0.0;
      GlobePoint(a[0], a[1], p);
      view.globe.Screen(p, &sx, &sy);
      EXPECT_EQ(At(image, static_cast<int>(sx), static_cast<int>(sy))[3], 0) << "off the route at " << sx << ", " << sy;
    }
  }
}

}  // namespace
}  // namespace color_lines_gl_test
}  // namespace veld
