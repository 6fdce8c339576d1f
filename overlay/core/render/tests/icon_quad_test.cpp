#include "overlay/core/render/icon_quad.h"

#include <gtest/gtest.h>
#include <math.h>

#include <thread>

#include "map_modules/camera/zv_camera_geo.h"
#include "map_modules/camera/zv_camera_types.h"
#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_system_stub.h"

namespace veld {
namespace {

// A camera looking straight down at the origin: one world unit a pixel,
// screen position = world position.
class FlatPosture : public IIconPosture {
 public:
  float getMapAngle() const override { return mapAngle; }
  float getCameraPitch() const override { return pitch; }
  void getCameraPosition(double& x, double& y, double& z) const override {
    x = camera[0];
    y = camera[1];
    z = camera[2];
  }
  bool worldToScreen(double x, double y, double, float& sx, float& sy) const override {
    sx = static_cast<float>(x);
    sy = static_cast<float>(y);
    return projects;
  }
  float pixelsToWorld(float pixels) const override { return pixels * unitsPerPixel; }
  float pixelsToWorldAt(float pixels, float) const override { return pixels * unitsPerPixel; }
  void getViewProjectionMatrix(float out[16]) const override {
    for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
  }
  void getScreenSize(float& w, float& h) const override { w = h = 64.0f; }

  float mapAngle = 0.0f;
  float pitch = 0.0f;
  double camera[3] = {0, 0, 0};
  float unitsPerPixel = 1.0f;
  bool projects = true;
};

IconDrawParam Icon(int32_t anchor, float w, float h) {
  IconDrawParam p;
  p.kind = 0;
  p.position[0] = 100.0;
  p.position[1] = 50.0;
  p.anchorType = anchor;
  p.size[0] = w;
  p.size[1] = h;
  p.billboardType = kIconBillboardFlat;
  return p;
}

TEST(IconQuadTest, CornersFollowTheAnchorTable) {
  struct Case {
    int32_t anchor;
    double left, top;     // top-left corner relative to the position
    float uLeft, uRight;  // u of the left and right corners
  };
  // A 20 x 10 icon with u from 0.2 to 0.8.
  const Case cases[] = {{0, 0, 0, 0.2f, 1.0f},     {1, -20, 0, 0.0f, 0.8f},  {2, 0, -10, 0.2f, 1.0f},
                        {3, -20, -10, 0.0f, 0.8f}, {4, -10, -5, 0.2f, 0.8f}, {5, -10, -10, 0.2f, 0.8f},
                        {6, -10, 0, 0.2f, 0.8f},   {7, 0, -5, 0.2f, 0.8f},   {8, -20, -5, 0.2f, 0.8f}};
  FlatPosture posture;
  for (const Case& c : cases) {
    IconDrawParam p = Icon(c.anchor, 20, 10);
    p.uvRect[0] = 0.2f;
    p.uvRect[2] = 0.8f;
    double corners[12];
    float uv[8];
    ASSERT_TRUE(CalcIconCorners(&posture, &p, corners, uv));
    // Top-left, top-right, bottom-right, bottom-left.
    const double expected[4][2] = {
        {c.left, c.top}, {c.left + 20, c.top}, {c.left + 20, c.top + 10}, {c.left, c.top + 10}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(100.0 + expected[i][0], corners[i * 3]) << "anchor " << c.anchor << " corner " << i;
      EXPECT_DOUBLE_EQ(50.0 + expected[i][1], corners[i * 3 + 1]) << "anchor " << c.anchor << " corner " << i;
      EXPECT_DOUBLE_EQ(0.0, corners[i * 3 + 2]);
    }
    EXPECT_FLOAT_EQ(c.uLeft, uv[0]) << "anchor " << c.anchor;
    EXPECT_FLOAT_EQ(c.uLeft, uv[6]) << "anchor " << c.anchor;
    EXPECT_FLOAT_EQ(c.uRight, uv[2]) << "anchor " << c.anchor;
    EXPECT_FLOAT_EQ(c.uRight, uv[4]) << "anchor " << c.anchor;
  }
  // Custom ratios beyond [0, 1] act as anchor 1 and are stored back.
  IconDrawParam custom = Icon(kMapOverlayIconAnchorCustom, 20, 10);
  custom.anchorRatio[0] = 1.4f;
  custom.anchorRatio[1] = -0.3f;
  IconDrawParam right = Icon(kMapOverlayIconAnchorTopRight, 20, 10);
  double a[12], b[12];
  float uva[8], uvb[8];
  ASSERT_TRUE(CalcIconCorners(&posture, &custom, a, uva));
  ASSERT_TRUE(CalcIconCorners(&posture, &right, b, uvb));
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(b[i], a[i]);
  EXPECT_EQ(1.0f, custom.anchorRatio[0]);
  EXPECT_EQ(0.0f, custom.anchorRatio[1]);
  // Unknown anchors leave every corner on the position.
  IconDrawParam unknown = Icon(11, 20, 10);
  ASSERT_TRUE(CalcIconCorners(&posture, &unknown, a, uva));
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(100.0, a[i * 3]);
}

TEST(IconQuadTest, BillboardTypesTurnTheQuadAboutItsAnchor) {
  FlatPosture posture;
  double c[12];
  float uv[8];
  // Camera-facing at pitch 90: the top edge stands up (z = height), the
  // quad keeps its width.
  posture.pitch = 90.0f;
  IconDrawParam facing = Icon(kMapOverlayIconAnchorBottomCenter, 20, 10);
  facing.billboardType = kIconBillboardFacing;
  ASSERT_TRUE(CalcIconCorners(&posture, &facing, c, uv));
  EXPECT_NEAR(90.0, c[0], 1e-9);
  EXPECT_NEAR(50.0, c[1], 1e-9);
  EXPECT_NEAR(10.0, c[2], 1e-9);
  EXPECT_NEAR(110.0, c[6], 1e-9);
  EXPECT_NEAR(0.0, c[8], 1e-9);
  posture.pitch = 0.0f;
  // Flat and turned by 90 degrees about the half-extent point (10, 5) from
  // the anchor: the top-left corner (anchor 0) moves to (anchor + (15, -5)).
  IconDrawParam turned = Icon(kMapOverlayIconAnchorTopLeft, 20, 10);
  turned.billboardType = kIconBillboardFlatTurned;
  turned.rotateAngle = 90.0f;
  turned.extent[0] = 20.0;
  turned.extent[1] = 10.0;
  ASSERT_TRUE(CalcIconCorners(&posture, &turned, c, uv));
  EXPECT_NEAR(115.0, c[0], 1e-9);
  EXPECT_NEAR(45.0, c[1], 1e-9);
  // Tilted by -90 degrees about the anchor's horizontal axis (y grows
  // south, so negative tilts raise the top edge): the icon stands up, its
  // top edge at the height of the icon.
  IconDrawParam tilted = Icon(kMapOverlayIconAnchorBottomLeft, 20, 10);
  tilted.billboardType = kIconBillboardTilted;
  tilted.tiltAngle = -90.0f;
  ASSERT_TRUE(CalcIconCorners(&posture, &tilted, c, uv));
  EXPECT_NEAR(50.0, c[1], 1e-9);
  EXPECT_NEAR(10.0, c[2], 1e-9);
  // Swung about the origin by 180 degrees: the quad lands on the other
  // side of the origin.
  IconDrawParam swung = Icon(kMapOverlayIconAnchorTopLeft, 20, 10);
  swung.billboardType = kIconBillboardSwung;
  swung.rotateAngle2 = 180.0f;
  swung.origin[0] = 90.0;
  swung.origin[1] = 50.0;
  ASSERT_TRUE(CalcIconCorners(&posture, &swung, c, uv));
  EXPECT_NEAR(80.0, c[0], 1e-9);
  EXPECT_NEAR(50.0, c[1], 1e-9);
  // Other types apply no matrix.
  IconDrawParam other = Icon(kMapOverlayIconAnchorTopLeft, 20, 10);
  other.billboardType = 9;
  other.rotateAngle = 45.0f;
  ASSERT_TRUE(CalcIconCorners(&posture, &other, c, uv));
  EXPECT_DOUBLE_EQ(100.0, c[0]);
  // Positions relative to the camera with a non-zero kind.
  IconDrawParam relative = Icon(kMapOverlayIconAnchorTopLeft, 20, 10);
  relative.kind = 1;
  posture.camera[0] = 60.0;
  posture.camera[1] = 40.0;
  ASSERT_TRUE(CalcIconCorners(&posture, &relative, c, uv));
  EXPECT_DOUBLE_EQ(40.0, c[0]);
  EXPECT_DOUBLE_EQ(10.0, c[1]);
}

// The camera-facing turn is kept for the thread's last camera: each camera
// of a sequence (repeats, one value changed at a time) places the corners
// exactly as on a thread that meets it first.
TEST(IconQuadTest, AFacingBillboardFollowsEachCameraAsAFirstOneDoes) {
  struct Camera {
    float pitch;
    float mapAngle;
  } cameras[] = {{30.0f, 10.0f}, {30.0f, 10.0f}, {45.0f, 10.0f}, {45.0f, 200.0f},
                 {0.0f, 200.0f}, {30.0f, 10.0f}, {-0.0f, 0.0f},  {60.0f, -75.5f}};
  IconDrawParam facing = Icon(kMapOverlayIconAnchorBottomCenter, 20, 10);
  facing.billboardType = kIconBillboardFacing;
  auto place = [&facing](const Camera& camera, double corners[12]) {
    FlatPosture posture;
    posture.pitch = camera.pitch;
    posture.mapAngle = camera.mapAngle;
    IconDrawParam p = facing;
    float uv[8];
    return CalcIconCorners(&posture, &p, corners, uv);
  };
  for (const Camera& camera : cameras) {
    double here[12];
    double first[12];
    ASSERT_TRUE(place(camera, here));
    bool placed = false;
    std::thread fresh([&] { placed = place(camera, first); });
    fresh.join();
    ASSERT_TRUE(placed);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(first[i], here[i]) << camera.pitch << " " << camera.mapAngle << " " << i;
  }
}

TEST(IconQuadTest, DrawingNeedsALayoutARenderTextureAndAProjection) {
  FlatPosture posture;
  vitrel::LayoutParameter layout;
  IconDrawParam p = Icon(kMapOverlayIconAnchorCenter, 8, 8);
  EXPECT_FALSE(DrawIcon(static_cast<IIconPosture*>(nullptr), &layout, &p));
  EXPECT_FALSE(DrawIcon(&posture, nullptr, &p));
  // No render system on the layout.
  EXPECT_FALSE(DrawIcon(&posture, &layout, &p));
  EXPECT_FALSE(DrawIcon(static_cast<IMapView*>(nullptr), &layout, &p));
  IconDrawParam globe = p;
  globe.onGlobe = true;
  EXPECT_FALSE(DrawIcon(&posture, &layout, &globe));
  IconDrawParam init;
  init.kind = 7;
  InitIconDrawParam(&init);
  EXPECT_EQ(1, init.kind);
  EXPECT_EQ(kMapOverlayIconAnchorCenter, init.anchorType);
  EXPECT_EQ(-1, init.color);
  EXPECT_EQ(kIconFlagSizeAtZoom, init.flags);
  EXPECT_TRUE(init.preMulAlpha);
  EXPECT_EQ(1.0f, init.uvRect[2]);
}

TEST(RendererSetupTest, ColourOrthoAndPrimitiveHelpers) {
  float c[4];
  ColorARGBToVector4f(static_cast<int32_t>(0xFF0000FFu), c);
  EXPECT_FLOAT_EQ(0.0f, c[0]);
  EXPECT_FLOAT_EQ(0.0f, c[1]);
  EXPECT_FLOAT_EQ(0.9996f, c[2]);
  EXPECT_FLOAT_EQ(0.9996f, c[3]);
  ColorARGBToVector4f(0x80402010, c);
  EXPECT_FLOAT_EQ(0x40 * 0.00392f, c[0]);
  EXPECT_FLOAT_EQ(0x20 * 0.00392f, c[1]);
  EXPECT_FLOAT_EQ(0x10 * 0.00392f, c[2]);
  EXPECT_FLOAT_EQ(0x80 * 0.00392f, c[3]);

  float m[16];
  MakeOrthoMatrix(m, 0, 64, 32, 0, -1, 1);
  // (0, 0) is the top-left clip corner, (64, 32) the bottom-right; depth
  // -1..1 maps to 1..0.
  auto apply = [&m](float x, float y, float z, float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
  };
  float p[3];
  apply(0, 0, -1, p);
  EXPECT_FLOAT_EQ(-1.0f, p[0]);
  EXPECT_FLOAT_EQ(1.0f, p[1]);
  EXPECT_FLOAT_EQ(1.0f, p[2]);
  apply(64, 32, 1, p);
  EXPECT_FLOAT_EQ(1.0f, p[0]);
  EXPECT_FLOAT_EQ(-1.0f, p[1]);
  EXPECT_FLOAT_EQ(0.0f, p[2]);

  const int32_t expected[] = {5, 2, 3, 4, 0, 1, 0, 0};
  const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], MapRenderPrimitive(kinds[i])) << kinds[i];

  EXPECT_FALSE(GetOrCreateRenderer(nullptr, 41));
  vitrel::SmartPtr<vitrel::Renderer> a = GetOrCreateRenderer(nullptr, kIconQuadRendererId);
  vitrel::SmartPtr<vitrel::Renderer> b = GetOrCreateRenderer(nullptr, kIconQuadRendererId);
  ASSERT_TRUE(a);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
}

// A pooled render object with nothing to free.
class PlainRecycleObject : public vitrel::RecycleObject {
 public:
  void Destroy() override {}
};

TEST(RendererSetupTest, CountedAssignmentOfPooledObjects) {
  vitrel::SmartPtr<PlainRecycleObject> a = vitrel::MakeSmart<PlainRecycleObject>();
  vitrel::SmartPtr<PlainRecycleObject> b = vitrel::MakeSmart<PlainRecycleObject>();
  vitrel::RecycleObject* slot = nullptr;
  AssignRecycleObject(&slot, a.Get());
  EXPECT_EQ(a.Get(), slot);
  EXPECT_EQ(vitrel::kRefCountBias + 1, a->GetRefCount());
  // The object already stored: no count changes.
  AssignRecycleObject(&slot, a.Get());
  EXPECT_EQ(vitrel::kRefCountBias + 1, a->GetRefCount());
  AssignRecycleObject(&slot, b.Get());
  EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias + 1, b->GetRefCount());
  ReleaseRecycleObject(&slot);
  EXPECT_EQ(vitrel::kRefCountBias, b->GetRefCount());
  vitrel::RecycleObject* empty = nullptr;
  ReleaseRecycleObject(&empty);
  ReleaseRecycleObject(nullptr);
}

TEST(RendererSetupTest, GeometrySettersOverTheRenderersCommand) {
  vitrel::testing_support::BareRenderSystem rs;
  vitrel::SmartPtr<vitrel::Renderer> renderer = GetOrCreateRenderer(nullptr, kIconQuadRendererId);
  ASSERT_TRUE(renderer);
  // Before Initialize there is no command: nothing to set.
  EXPECT_EQ(nullptr, GetOrCreateRenderGeometry(renderer.Get()));
  SetIndexBuffer(renderer.Get(), nullptr);
  ASSERT_TRUE(renderer->Initialize(&rs));
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer.Get());
  ASSERT_NE(nullptr, geometry);
  EXPECT_EQ(1, geometry->PartCount());
  SetIndexBuffer(renderer.Get(), nullptr);
  EXPECT_EQ(2, geometry->Indices().GetIndexSize());
  EXPECT_EQ(0u, geometry->Indices().GetCount());
  SetDrawElements(renderer.Get(), vitrel::kPrimitiveTriangles, 3, 2, 0);
  EXPECT_EQ(0, geometry->Part(0).arrays);
  EXPECT_EQ(3u, geometry->Part(0).first_index);
  EXPECT_EQ(2u, geometry->Part(0).primitive_count);
  SetDrawArrays(renderer.Get(), vitrel::kPrimitiveTriangleStrip, 4, 6, 0);
  EXPECT_EQ(1, geometry->Part(0).arrays);
  EXPECT_EQ(4u, geometry->Part(0).first_vertex);
  // A part the geometry does not have is left alone.
  SetDrawArrays(renderer.Get(), vitrel::kPrimitiveTriangleStrip, 4, 6, 3);
  SetPartResources(renderer.Get(), nullptr, -4);
  EXPECT_TRUE(geometry->Part(0).textures.empty());
  SetPartResource(renderer.Get(), nullptr, 0);
  EXPECT_TRUE(geometry->Part(0).textures.empty());
  SetVertexStream1(renderer.Get(), nullptr, 20, 12);
  EXPECT_EQ(2, geometry->Streams().Count());
}

// The layout context's renderer table keeps the textured-quad renderers:
// one still held elsewhere is never handed out; one only the table holds
// comes back reset to a new renderer's flags and depth.
TEST(RendererSetupTest, TheRendererTableHandsOutOnlyRenderersNobodyElseHolds) {
  vitrel::testing_support::BareRenderSystem rs;
  vitrel::Framework framework;
  framework.SetRenderSystem(&rs);
  vitrel::LayoutParameter layout(&framework);
  EXPECT_FALSE(layout.IsRendererEntryUsed(kIconQuadRendererId));
  vitrel::SmartPtr<vitrel::Renderer> a = GetOrCreateRenderer(&layout, kIconQuadRendererId);
  vitrel::SmartPtr<vitrel::Renderer> b = GetOrCreateRenderer(&layout, kIconQuadRendererId);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_TRUE(layout.IsRendererEntryUsed(kIconQuadRendererId));
  layout.BeginFrame();
  EXPECT_FALSE(layout.IsRendererEntryUsed(kIconQuadRendererId));
  auto* pool = static_cast<IconQuadRendererPool*>(layout.FindRendererEntry(kIconQuadRendererId));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(2u, pool->GetPooledCount());

  ASSERT_TRUE(a->Initialize(&rs));
  SetCoordinateMode(a.Get(), 4);
  EXPECT_EQ(4, GetCoordinateMode(a.Get()));
  a->SetBlended(true);
  a->SetDepth(5.0f);
  const vitrel::Renderer* released = a.Get();
  a = nullptr;
  vitrel::SmartPtr<vitrel::Renderer> c = GetOrCreateRenderer(&layout, kIconQuadRendererId);
  EXPECT_EQ(released, c.Get());
  EXPECT_FALSE(c->IsBlended());
  EXPECT_EQ(vitrel::RenderObj::kDefaultDepth, c->GetDepth());
  EXPECT_TRUE(c->IsInitialized());
  // Both held: a third one is made.
  vitrel::SmartPtr<vitrel::Renderer> d = GetOrCreateRenderer(&layout, kIconQuadRendererId);
  EXPECT_NE(d.Get(), b.Get());
  EXPECT_NE(d.Get(), c.Get());
  EXPECT_EQ(3u, pool->GetPooledCount());

  // Other ids have no renderer; without a layout context one unpooled.
  EXPECT_FALSE(GetOrCreateRenderer(&layout, 41));
  EXPECT_TRUE(GetOrCreateRenderer(nullptr, kIconQuadRendererId));
  EXPECT_EQ(3u, pool->GetPooledCount());
  EXPECT_EQ(0, GetCoordinateMode(nullptr));

  // Entries of the table: set, found, replaced, removed.
  auto shared = vitrel::MakeSmart<IconQuadRendererPool>(nullptr);
  layout.SetRendererEntry(7, shared.Get());
  EXPECT_EQ(shared.Get(), layout.FindRendererEntry(7));
  EXPECT_EQ(vitrel::kRefCountBias + 1, shared->GetRefCount());
  layout.SetRendererEntry(7, nullptr);
  EXPECT_EQ(nullptr, layout.FindRendererEntry(7));
  EXPECT_EQ(vitrel::kRefCountBias, shared->GetRefCount());
  framework.SetRenderSystem(nullptr);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// Screen pixels (y down) of an eye-relative point through the globe
// camera; false behind the eye.
bool GlobeCameraToScreen(const IIconPosture::GlobeCamera& camera, const double point[3], float width, float height,
                         float* sx, float* sy) {
  const double rel[3] = {point[0] - camera.eye[0], point[1] - camera.eye[1], point[2] - camera.eye[2]};
  double clip[4];
  for (int r = 0; r < 4; ++r) {
    clip[r] = camera.viewProjection[12 + r];
    for (int k = 0; k < 3; ++k) clip[r] += camera.viewProjection[k * 4 + r] * rel[k];
  }
  if (!(clip[3] > 0.0)) return false;
  *sx = static_cast<float>((clip[0] / clip[3] + 1.0) * 0.5 * width);
  *sy = static_cast<float>((1.0 - clip[1] / clip[3]) * 0.5 * height);
  return true;
}

// The pool's camera serial: the same while the camera values stay, a new
// one when any single value changes, also back to values seen before (a
// quad kept under the old serial is built again, never matched wrongly);
// a NaN value never gives a serial that repeats.
TEST(RendererSetupTest, TheCameraSerialChangesWithEveryCameraValue) {
  struct Camera {
    double position[3] = {100.0, 200.0, 300.0};
    float mapAngle = 10.0f;
    float pitch = 30.0f;
    float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  };
  IconQuadRendererPool pool(nullptr);
  const Camera base;
  auto serialOf = [&pool](const Camera& c) {
    return pool.CameraSerial(c.position, c.mapAngle, c.pitch, c.viewProjection);
  };
  const uint64_t first = serialOf(base);
  EXPECT_NE(0u, first);
  EXPECT_EQ(first, serialOf(base));

  const struct {
    const char* what;
    void (*change)(Camera&);
  } kChanges[] = {
      {"position x", [](Camera& c) { c.position[0] += 1e-6; }},
      {"position z", [](Camera& c) { c.position[2] = -300.0; }},
      {"map angle", [](Camera& c) { c.mapAngle = 11.0f; }},
      {"pitch", [](Camera& c) { c.pitch = 0.0f; }},
      {"first matrix value", [](Camera& c) { c.viewProjection[0] = 2.0f; }},
      {"last matrix value", [](Camera& c) { c.viewProjection[15] = 0.5f; }},
  };
  uint64_t last = first;
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.what);
    Camera changed = base;
    c.change(changed);
    const uint64_t serial = serialOf(changed);
    EXPECT_NE(last, serial);
    EXPECT_NE(first, serial);
    EXPECT_EQ(serial, serialOf(changed));
    // Back to the first camera: a new serial, not the first one again.
    last = serialOf(base);
    EXPECT_NE(serial, last);
    EXPECT_NE(first, last);
  }

  Camera unknown = base;
  unknown.pitch = NAN;
  const uint64_t once = serialOf(unknown);
  EXPECT_NE(once, serialOf(unknown));
}

TEST(MapViewIconPostureTest, TheGlobeCameraPlacesPointsWhereTheGlobePostureDoes) {
  maptest::MapPostureRig rig(800, 600);
  rig->setZoomLevel(6.0f);
  rig->setPitchAngle(30.0f);
  rig->recalculate();
  rig->state().switchCameraScene(kPostureSceneIndoor);  // the globe camera
  ASSERT_EQ(3, rig->state().getCurrentCameraType());
  rig->refreshCamera();
  MapViewIconPosture icons(&rig.posture());
  IIconPosture::GlobeCamera camera;
  ASSERT_TRUE(icons.getGlobeCamera(camera));
  // The eye lies above the surface, towards the map centre.
  double centre[3];
  ASSERT_TRUE(rig->getCameraEcef(centre));
  const double eyeRadius =
      sqrt(camera.eye[0] * camera.eye[0] + camera.eye[1] * camera.eye[1] + camera.eye[2] * camera.eye[2]);
  EXPECT_GT(eyeRadius, kCamEarthRadius);
  EXPECT_GT(camera.eye[0] * centre[0] + camera.eye[1] * centre[1] + camera.eye[2] * centre[2], 0.0);

  double lon = 0.0, lat = 0.0, height = 0.0;
  ASSERT_TRUE(rig->getMapCenterLonLat(lon, lat, height));
  // Points around the centre, on the surface and above it.
  const double offsets[][3] = {
      {0.0, 0.0, 0.0}, {2.0, 1.0, 0.0}, {-3.0, -1.5, 0.0}, {1.0, -2.0, 5000.0}, {-1.0, 2.5, 20000.0}};
  float width = 0.0f, heightPx = 0.0f;
  rig->getScreenSize(width, heightPx);
  for (const auto& o : offsets) {
    const vitrel::Vector3d ecef = CamLonLatToEcef(vitrel::Vector3d(lon + o[0], lat + o[1], o[2]));
    const double point[3] = {ecef.x, ecef.y, ecef.z};
    float wantX = 0.0f, wantY = 0.0f;
    ASSERT_TRUE(rig->worldToScreen(point[0], point[1], point[2], wantX, wantY)) << o[0] << "," << o[1];
    float gotX = 0.0f, gotY = 0.0f;
    ASSERT_TRUE(GlobeCameraToScreen(camera, point, width, heightPx, &gotX, &gotY)) << o[0] << "," << o[1];
    EXPECT_NEAR(wantX, gotX, 1.0f) << o[0] << "," << o[1] << "," << o[2];
    EXPECT_NEAR(wantY, gotY, 1.0f) << o[0] << "," << o[1] << "," << o[2];
  }
}

// Screen lengths of the top edge and the left edge of four screen corners
// (x, y each: top-left, top-right, bottom-right, bottom-left).
void QuadEdges(const double c[8], double* top, double* left) {
  *top = hypot(c[2] - c[0], c[3] - c[1]);
  *left = hypot(c[6] - c[0], c[7] - c[1]);
}

// A world-placed icon keeps its plane size on the globe: the globe camera's
// size factor turns the posture's pixel unit into the ground metres of a
// pixel, so a flat 40 x 24 icon at the map centre spans what it spans on
// the plane camera of the same posture, within a pixel, at several zooms.
TEST(MapViewIconPostureTest, AFlatIconOnTheGlobeSpansItsPlaneSize) {
  for (const float zoom : {6.0f, 11.0f, 14.5f, 17.0f}) {
    maptest::MapPostureRig rig(800, 600);
    rig->setZoomLevel(zoom);
    rig->recalculate();
    rig->refreshCamera();
    MapViewIconPosture icons(&rig.posture());
    IconDrawParam plane;
    plane.kind = 1;
    plane.billboardType = kIconBillboardFlat;
    plane.anchorType = kMapOverlayIconAnchorCenter;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    ASSERT_TRUE(rig->getMapCenter(cx, cy, cz));
    plane.position[0] = plane.origin[0] = cx;
    plane.position[1] = plane.origin[1] = cy;
    plane.size[0] = icons.pixelsToWorld(40.0f);
    plane.size[1] = icons.pixelsToWorld(24.0f);
    double world[12];
    float uv[8];
    ASSERT_TRUE(CalcIconCorners(&icons, &plane, world, uv));
    double planeCorners[8];
    for (int i = 0; i < 4; ++i) {
      float sx = 0.0f, sy = 0.0f;
      ASSERT_TRUE(icons.worldToScreen(world[i * 3] + cx, world[i * 3 + 1] + cy, world[i * 3 + 2] + cz, sx, sy));
      planeCorners[i * 2] = sx;
      planeCorners[i * 2 + 1] = sy;
    }
    double planeTop = 0.0, planeLeft = 0.0;
    QuadEdges(planeCorners, &planeTop, &planeLeft);
    EXPECT_NEAR(40.0, planeTop, 1.0) << zoom;
    EXPECT_NEAR(24.0, planeLeft, 1.0) << zoom;

    rig->state().switchCameraScene(kPostureSceneIndoor);  // the globe camera
    rig->refreshCamera();
    IIconPosture::GlobeCamera camera;
    ASSERT_TRUE(icons.getGlobeCamera(camera)) << zoom;
    EXPECT_GT(camera.sizeFactor, 0.0f);
    double lon = 0.0, lat = 0.0, height = 0.0;
    ASSERT_TRUE(rig->getMapCenterLonLat(lon, lat, height));
    IconDrawParam globe;
    globe.onGlobe = true;
    globe.billboardType = kIconBillboardFlat;
    globe.anchorType = kMapOverlayIconAnchorCenter;
    globe.position[0] = globe.origin[0] = lon;
    globe.position[1] = globe.origin[1] = lat;
    globe.size[0] = 40.0f;
    globe.size[1] = 24.0f;
    double globeCorners[8];
    ASSERT_TRUE(CalcGlobeIconScreenCorners(&icons, &globe, globeCorners)) << zoom;
    double globeTop = 0.0, globeLeft = 0.0;
    QuadEdges(globeCorners, &globeTop, &globeLeft);
    EXPECT_NEAR(planeTop, globeTop, 1.0) << zoom;
    EXPECT_NEAR(planeLeft, globeLeft, 1.0) << zoom;
    // Centred on the projected point, as the facing quad is.
    float px = 0.0f, py = 0.0f;
    ASSERT_TRUE(rig->lonLatToScreen(lon, lat, 0.0, px, py));
    EXPECT_NEAR(px, (globeCorners[0] + globeCorners[4]) / 2.0, 1.0) << zoom;
    EXPECT_NEAR(py, (globeCorners[1] + globeCorners[5]) / 2.0, 1.0) << zoom;
    globe.billboardType = kIconBillboardFacing;
    ASSERT_TRUE(CalcGlobeIconScreenCorners(&icons, &globe, globeCorners));
    QuadEdges(globeCorners, &globeTop, &globeLeft);
    EXPECT_NEAR(40.0, globeTop, 1e-3);
    EXPECT_NEAR(24.0, globeLeft, 1e-3);
    // Not a globe icon, or the far side of the globe: no corners.
    globe.position[0] = lon + 180.0;
    EXPECT_FALSE(CalcGlobeIconScreenCorners(&icons, &globe, globeCorners));
    globe.onGlobe = false;
    EXPECT_FALSE(CalcGlobeIconScreenCorners(&icons, &globe, globeCorners));
  }
}

}  // namespace
}  // namespace veld
