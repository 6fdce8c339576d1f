// The flat turn arrow on a globe view: its flat and solid meshes are
// carried onto the sphere and drawn with the globe camera of a working
// camera set, so that every drawn vertex lands where the posture projects
// the plane mesh's point; the placement's own arithmetic (heights,
// extrusions, short streams, the horizon) is checked on its own.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/arrow_textures.h"
#include "overlay/arrow/globe/arrow_globe_mesh.h"
#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/arrow/map_wing_arrow_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "overlay/line/overlay_line_builders.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace arrow_globe_test {

constexpr int32_t kSide = 512;
constexpr int32_t kFill = 1;
constexpr int32_t kBorder = 2;
// A point at about 40 degrees north: a world unit covers cos(40°) of what
// it does on the equator there.
constexpr double kCentreX = 134217728.0 + 20000000.0;
constexpr double kCentreY = 134217728.0 - 50000000.0;
constexpr double kPixelTolerance = 1.5;
constexpr double kEquatorMetresPerUnit = 2.0 * 3.14159265358979323846 * kEarthRadius / 268435456.0;

class GlobeArrowView : public point_test::PointTestView {
 public:
  GlobeArrowView() : rig(kSide, kSide) {
    rig->setZoomLevel(16.0f);
    rig->setMapCenter(kCentreX, kCentreY, 0.0);
    rig->recalculate();
  }
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  void ShowGlobe(bool on) {
    rig->state().switchCameraScene(on ? kPostureSceneIndoor : kPostureSceneNormal);
    rig->refreshCamera();
  }
  maptest::MapPostureRig rig;
};

// One drawn pass: its drawing, matrix and width, and the drawn vertices'
// positions and extrusions as the painter got them.
struct DrawnPass {
  ArrowPassDrawing drawing = ArrowPassDrawing::kLine;
  int32_t part = 0;
  float matrix[16] = {};
  float width = 0.0f;
  std::vector<float> positions;
  std::vector<float> normals;
};

class CopyingSink : public IArrowPassSink {
 public:
  void drawPass(IMapView*, vitrel::LayoutParameter*, const ArrowPartMesh& mesh, const ArrowPartStyle& style,
                const ArrowPassRecord& pass) override {
    DrawnPass d;
    d.drawing = pass.drawing;
    d.part = pass.part;
    memcpy(d.matrix, style.matrix, sizeof d.matrix);
    d.width = style.width;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
      for (int32_t stream : {kArrowStreamPosition, kArrowStreamNormal}) {
        if (mesh.data[stream] == nullptr) continue;
        float f[3];
        memcpy(f, static_cast<const uint8_t*>(mesh.data[stream]) + static_cast<size_t>(mesh.strides[stream]) * v,
               sizeof f);
        (stream == kArrowStreamPosition ? d.positions : d.normals)
            .insert((stream == kArrowStreamPosition ? d.positions : d.normals).end(), f, f + 3);
      }
    }
    passes.push_back(d);
  }
  std::vector<DrawnPass> passes;
};

class GlobeArrowItem : public MapArrowOverlayItem {
 public:
  GlobeArrowItem(int32_t code, bool lock) : MapArrowOverlayItem(code, lock) {}
  using MapArrowOverlayItem::normalMesh;
  const vitrel::Vector3d& origin() const { return m_buildOrigin; }
  std::unique_ptr<IArrow3DMeshBuilder> createSolidMesh() override {
    std::unique_ptr<IArrow3DMeshBuilder> made = MapArrowOverlayItem::createSolidMesh();
    solid = made.get();
    return made;
  }
  const IArrow3DMeshBuilder* solid = nullptr;
};

// A plane vertex: its centre (level-20 world units, height in world units)
// and its drawn extrusion (the stream's times the pass's width).
struct PlaneVertex {
  double centre[3];
  double extrusion[3];
};

// Screen pixels (y down) of an eye-space point through a column-major
// model-view-projection; false behind the eye.
bool MatrixScreen(const float m[16], const double p[3], double* sx, double* sy) {
  double clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = m[12 + r] + m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2];
  if (!(clip[3] > 0.0)) return false;
  *sx = (clip[0] / clip[3] + 1.0) * 0.5 * kSide;
  *sy = (1.0 - clip[1] / clip[3]) * 0.5 * kSide;
  return true;
}

// The earth-centred point of a level-20 world point, its height in world
// units at its latitude.
void Sphere(double x, double y, double z, double out[3]) {
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, x, y, lon, lat);
  LonLatToSphere(lon, lat, z * kEquatorMetresPerUnit * cos(lat * 3.14159265358979323846 / 180.0), kEarthRadius, out[0],
                 out[1], out[2]);
}

class GlobeArrowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kFill, 16, 16, 0));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kBorder, 16, 16, 0));
    overlay_ = CreateOverlayByType(kMapOverlayTypeArrow, false);
    overlay_->setMapView(&view_);
    item_ = vitrel::MakeSmart<MapOverlayItemProxyOf<GlobeArrowItem>>(0, false);
    overlay_->addItem(item_);
    arrow()->setPassSink(&sink_);
    // A shaft of about 60 m and a right turn of about 30 m.
    const Coord3D<double> points[] = {
        {kCentreX - 400, kCentreY + 150, 0}, {kCentreX, kCentreY, 0}, {kCentreX + 120, kCentreY + 160, 0}};
    arrow()->setPoints(points, 3, kOverlayCoordWorld20);
    arrow()->setWidths(40, 0);
    PolylineTexturePair textures;
    textures.lineTextureId = kFill;
    textures.borderTextureId = kBorder;
    arrow()->Textures().setLineTextures(textures);
    arrow()->solidStyle().setSolidLiftAndDepth(6, 17);
  }
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  GlobeArrowItem* arrow() { return static_cast<GlobeArrowItem*>(item_->getImpl()); }
  std::vector<DrawnPass> LayOut() {
    sink_.passes.clear();
    arrow()->Layout(nullptr);
    return sink_.passes;
  }
  // Every drawn vertex (centre plus extrusion times the pass's width)
  // through the pass's matrix against the posture's projection of the
  // same vertex of the plane mesh (`plane(i)`), raised by `liftUnits`, on
  // the screen and in the eye's depth (which the straight-down globe
  // camera's screen hardly shows of a height); each carried centre lies
  // on the sphere at the plane vertex's height.
  template <class PlanePoint>
  void ExpectDrawnWherePlaneProjects(const DrawnPass& pass, double liftUnits, PlanePoint plane) {
    IMapPosture* posture = view_.getPosture();
    const ArrowGlobePlacement& globe = arrow()->globePlacement();
    LineGlobeCamera camera;
    ASSERT_TRUE(LineGlobeCameraOf(&view_, &camera));
    const size_t vertices = pass.positions.size() / 3;
    ASSERT_GT(vertices, 3u);
    ASSERT_EQ(pass.normals.size(), pass.positions.size());
    double worst = 0.0;
    for (size_t v = 0; v < vertices; ++v) {
      double drawn[3];
      for (int k = 0; k < 3; ++k) {
        drawn[k] = static_cast<double>(pass.positions[3 * v + k]) +
                   static_cast<double>(pass.normals[3 * v + k]) * static_cast<double>(pass.width);
      }
      double gotX = 0.0, gotY = 0.0;
      ASSERT_TRUE(MatrixScreen(pass.matrix, drawn, &gotX, &gotY)) << "vertex " << v;
      const PlaneVertex pv = plane(v);
      double want[3];
      Sphere(pv.centre[0] + pv.extrusion[0], pv.centre[1] + pv.extrusion[1], pv.centre[2] + pv.extrusion[2] + liftUnits,
             want);
      float wantX = 0.0f, wantY = 0.0f;
      ASSERT_TRUE(posture->worldToScreen(want[0], want[1], want[2], wantX, wantY)) << "vertex " << v;
      const float* m = pass.matrix;
      const float* vp = camera.viewProjection;
      double gotDepth = m[15];
      double wantDepth = vp[15];
      for (int k = 0; k < 3; ++k) {
        gotDepth += m[4 * k + 3] * drawn[k];
        wantDepth += vp[4 * k + 3] * (want[k] - camera.eye[k]);
      }
      ASSERT_NEAR(gotDepth, wantDepth, 0.05) << "vertex " << v;
      worst = fmax(worst, hypot(gotX - wantX, gotY - wantY));
      // The centre lies on the sphere at its height over it.
      const double* o = globe.origin();
      double centre[3];
      for (int k = 0; k < 3; ++k) centre[k] = o[k] + pass.positions[3 * v + k];
      const double height = sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) - kEarthRadius;
      ASSERT_NEAR(height, pv.centre[2] * globe.metresPerUnit(), 0.05) << "vertex " << v;
      // And the drawn vertex at the height of its plane one.
      double top[3];
      for (int k = 0; k < 3; ++k) top[k] = o[k] + drawn[k];
      const double drawnHeight = sqrt(top[0] * top[0] + top[1] * top[1] + top[2] * top[2]) - kEarthRadius;
      ASSERT_NEAR(drawnHeight, (pv.centre[2] + pv.extrusion[2]) * globe.metresPerUnit(), 0.05) << "vertex " << v;
    }
    EXPECT_LE(worst, kPixelTolerance);
  }

  GlobeArrowView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_;
  CopyingSink sink_;
};

// The flat layout on the globe: both passes draw the flat mesh carried
// onto the sphere, with the plane's units of a pixel at the target as the
// width, each vertex where the posture projects the plane mesh's vertex.
// Back on the plane the plain flat passes return.
TEST_F(GlobeArrowTest, FlatArrowIsCarriedOntoTheSphereWhereThePostureProjectsItsPlaneMesh) {
  view_.ShowGlobe(true);
  ASSERT_TRUE(LineViewOnGlobe(&view_));
  std::vector<DrawnPass> passes = LayOut();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_TRUE(arrow()->builtOnGlobe());
  const double units = LineWorldUnitsPerPixel(&view_);
  ASSERT_GT(units, 0.0);
  const ArrowLineBuilder* plane = arrow()->normalMesh();
  ASSERT_NE(plane, nullptr);
  ASSERT_EQ(plane->getMeshCount(), 1);
  int32_t bytes = 0;
  const uint8_t* stream = plane->getStream(1, bytes, 0);
  ASSERT_NE(stream, nullptr);
  const int32_t stride = plane->getStride();
  const vitrel::Vector3d origin = arrow()->origin();
  for (const DrawnPass& pass : passes) {
    EXPECT_EQ(pass.drawing, ArrowPassDrawing::kGlobeLine);
    EXPECT_FLOAT_EQ(pass.width, static_cast<float>(units));
    ASSERT_EQ(pass.positions.size() / 3, static_cast<size_t>(plane->getVertexCount(0)));
    ExpectDrawnWherePlaneProjects(pass, 0.0, [&](size_t v) {
      float f[4];
      memcpy(f, stream + static_cast<size_t>(stride) * v, sizeof f);
      return PlaneVertex{{origin.x + f[0], origin.y + f[1], 0.0}, {f[2] * units, f[3] * units, 0.0}};
    });
  }

  view_.ShowGlobe(false);
  passes = LayOut();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_FALSE(arrow()->builtOnGlobe());
  EXPECT_EQ(passes[0].drawing, ArrowPassDrawing::kLine);
}

// The solid layout on the globe: every pass's part (top, walls, outlines)
// carried onto the sphere, raised by the lift in the plane's units, lands
// where the posture projects the plane part's vertices; the walls stand
// up from the ground to the arrow's height.
TEST_F(GlobeArrowTest, SolidArrowPartsAreCarriedOntoTheSphereAndRaisedByTheirLift) {
  arrow()->solidStyle().setSolidEnabled(true);
  arrow()->setForceSolid(true);
  ASSERT_FALSE(LayOut().empty());
  ASSERT_FALSE(arrow()->builtOnGlobe());

  view_.ShowGlobe(true);
  std::vector<DrawnPass> passes = LayOut();
  ASSERT_FALSE(passes.empty());
  ASSERT_TRUE(arrow()->builtOnGlobe());
  ASSERT_NE(arrow()->solid, nullptr);
  EXPECT_EQ(passes[0].drawing, ArrowPassDrawing::kShadow);
  const double units = LineWorldUnitsPerPixel(&view_);
  ASSERT_GT(units, 0.0);
  const vitrel::Vector3d origin = arrow()->origin();
  double highestWall = 0.0;
  for (size_t i = 0; i < passes.size(); ++i) {
    const DrawnPass& pass = passes[i];
    SCOPED_TRACE(::testing::Message() << "pass " << i << " part " << pass.part);
    EXPECT_FLOAT_EQ(pass.width, 1.0f);
    // The plane part of the same build (world units around the origin).
    const ArrowPartMesh plane = BuiltArrowPartMesh(*arrow()->solid, pass.part);
    ASSERT_EQ(pass.positions.size() / 3, plane.vertexCount);
    auto read = [&plane](int32_t stream, size_t v, double out[3]) {
      float f[3];
      memcpy(f, static_cast<const uint8_t*>(plane.data[stream]) + static_cast<size_t>(plane.strides[stream]) * v,
             sizeof f);
      for (int k = 0; k < 3; ++k) out[k] = f[k];
    };
    const double lift = i == 0 ? kArrowShadowLift : units * 6.0;
    ExpectDrawnWherePlaneProjects(pass, lift, [&](size_t v) {
      PlaneVertex pv;
      read(kArrowStreamPosition, v, pv.centre);
      read(kArrowStreamNormal, v, pv.extrusion);
      pv.centre[0] += origin.x;
      pv.centre[1] += origin.y;
      if (pass.part == kArrowPartWalls) highestWall = fmax(highestWall, pv.centre[2] + pv.extrusion[2]);
      return pv;
    });
  }
  // The walls stand up from the ground (their heights checked above).
  EXPECT_GT(highestWall, units);
}

// The 3D turn arrow's fine look, its surface, wall and shadow recorded.
class GlobeFineArrowItem : public MapArrow3DOverlayItem {
 public:
  GlobeFineArrowItem(int32_t code, bool lock) : MapArrow3DOverlayItem(code, lock) {}
  bool viewDrawsIn3D(IMapView*) const override { return false; }
  std::unique_ptr<Arrow3DBuilderWrap> createFineMesh() override {
    std::unique_ptr<Arrow3DBuilderWrap> made = MapArrow3DOverlayItem::createFineMesh();
    fine = made.get();
    return made;
  }
  void drawFineArrowParts(IMapView*, vitrel::LayoutParameter*, FineArrowRenderAttr* surface, FineArrowRenderAttr* wall,
                          FineArrowRenderAttr* shadow, vitrel::Texture*, vitrel::Texture*, vitrel::Texture*) override {
    parts.clear();
    for (const FineArrowRenderAttr* part : {surface, wall, shadow}) {
      Part p;
      p.attr = *part;
      const auto* v = static_cast<const ArrowFineVertex*>(part->vertexData);
      if (v != nullptr) p.vertices.assign(v, v + part->vertexBytes / sizeof(ArrowFineVertex));
      parts.push_back(p);
    }
  }
  const vitrel::Vector3d& origin() const { return m_buildOrigin; }
  struct Part {
    FineArrowRenderAttr attr;
    std::vector<ArrowFineVertex> vertices;
  };
  std::vector<Part> parts;
  const Arrow3DBuilderWrap* fine = nullptr;
};

// The fine look on the globe: its surface and wall, carried onto the
// sphere, land where the posture projects the plane mesh's vertices
// (centre plus both extrusions times the half width), in the eye's depth
// too; the shadow is the surface moved along the ground by its offset.
TEST(GlobeFineArrowTest, FineArrowIsCarriedOntoTheSphereWhereThePostureProjectsItsPlaneMesh) {
  GlobeArrowView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeArrow, false);
  overlay->setMapView(&view);
  MapOverlayItemWrap proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<GlobeFineArrowItem>>(0, false);
  overlay->addItem(proxy);
  auto* item = static_cast<GlobeFineArrowItem*>(proxy->getImpl());
  const Coord3D<double> points[] = {
      {kCentreX - 400, kCentreY + 150, 0}, {kCentreX, kCentreY, 0}, {kCentreX + 120, kCentreY + 160, 0}};
  item->setPoints(points, 3, kOverlayCoordWorld20);
  item->setDrawFineArrow(true);
  const std::string style = R"([{"type":0,"width":30,"headWidthRate":2,"headAngle":60,"height":1,)"
                            R"("shadowAngle":90,"shadowOffsetRate":0.5,"level":[16]}])";
  item->setFineArrowStyleParam(reinterpret_cast<const uint8_t*>(style.data()), static_cast<uint32_t>(style.size()));
  view.ShowGlobe(true);
  item->Layout(nullptr);
  ASSERT_EQ(item->parts.size(), 3u);
  ASSERT_NE(item->fine, nullptr);
  const double units = LineWorldUnitsPerPixel(&view);
  ASSERT_GT(units, 0.0);
  LineGlobeCamera camera;
  ASSERT_TRUE(LineGlobeCameraOf(&view, &camera));
  IMapPosture* posture = view.getPosture();
  const vitrel::Vector3d origin = item->origin();
  // Sized by the plane's units of a pixel at the globe camera's target.
  EXPECT_NEAR(item->parts[0].attr.width, units * 30.0 * 0.5, 1e-4 * units * 30.0);
  const struct {
    size_t part;
    const void* (Arrow3DBuilderWrap::*plane)(int32_t*) const;
  } kParts[] = {{0, &Arrow3DBuilderWrap::getMainVertices}, {1, &Arrow3DBuilderWrap::getStripVertices}};
  for (const auto& c : kParts) {
    SCOPED_TRACE(c.part);
    const GlobeFineArrowItem::Part& drawn = item->parts[c.part];
    int32_t bytes = 0;
    const auto* plane = static_cast<const ArrowFineVertex*>((item->fine->*c.plane)(&bytes));
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(drawn.vertices.size(), static_cast<size_t>(bytes) / sizeof(ArrowFineVertex));
    ASSERT_GT(drawn.vertices.size(), 3u);
    const double width = drawn.attr.width;
    double worst = 0.0;
    for (size_t v = 0; v < drawn.vertices.size(); ++v) {
      const ArrowFineVertex& g = drawn.vertices[v];
      const ArrowFineVertex& p = plane[v];
      double at[3];
      for (int k = 0; k < 3; ++k) at[k] = g.position[k] + (g.offset1[k] + g.offset2[k]) * width;
      double gotX = 0.0, gotY = 0.0;
      ASSERT_TRUE(MatrixScreen(drawn.attr.matrix, at, &gotX, &gotY));
      double want[3];
      Sphere(origin.x + p.position[0] + (p.offset1[0] + p.offset2[0]) * width,
             origin.y + p.position[1] + (p.offset1[1] + p.offset2[1]) * width,
             p.position[2] + (p.offset1[2] + p.offset2[2]) * width, want);
      float wantX = 0.0f, wantY = 0.0f;
      ASSERT_TRUE(posture->worldToScreen(want[0], want[1], want[2], wantX, wantY));
      worst = fmax(worst, hypot(gotX - wantX, gotY - wantY));
      double gotDepth = drawn.attr.matrix[15];
      double wantDepth = camera.viewProjection[15];
      for (int k = 0; k < 3; ++k) {
        gotDepth += drawn.attr.matrix[4 * k + 3] * at[k];
        wantDepth += camera.viewProjection[4 * k + 3] * (want[k] - camera.eye[k]);
      }
      ASSERT_NEAR(gotDepth, wantDepth, 0.05) << "vertex " << v;
      // Colours and texture coordinates as the plane mesh has them.
      EXPECT_EQ(memcmp(g.color, p.color, sizeof g.color), 0);
      EXPECT_EQ(g.u, p.u);
      EXPECT_EQ(g.v, p.v);
    }
    EXPECT_LE(worst, kPixelTolerance);
  }
  // The shadow: moved from the surface's place by its offset along the
  // ground (half width x 0.5 world units), in some direction.
  const GlobeFineArrowItem::Part& shadow = item->parts[2];
  ASSERT_FALSE(shadow.vertices.empty());
  const double zero[3] = {0.0, 0.0, 0.0};
  double sx = 0.0, sy = 0.0, ox = 0.0, oy = 0.0;
  ASSERT_TRUE(MatrixScreen(shadow.attr.matrix, zero, &sx, &sy));
  ASSERT_TRUE(MatrixScreen(item->parts[0].attr.matrix, zero, &ox, &oy));
  EXPECT_NEAR(hypot(sx - ox, sy - oy), shadow.attr.width * 0.5 / units, 1.0);

  view.ShowGlobe(false);
  item->Layout(nullptr);
  ASSERT_EQ(item->parts.size(), 3u);
  int32_t bytes = 0;
  EXPECT_EQ(item->parts[0].attr.vertexData, item->fine->getMainVertices(&bytes)) << "the plane mesh itself";
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

// The winged arrow over the globe view, with the environment's arrow
// images; its drawn surface and wall recorded.
class GlobeWingView : public GlobeArrowView {
 public:
  GlobeWingView() {
    ready = framework.Init();
    resources = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
    if (ready) vitrel::ServiceTable(&framework).Add(maco::kMapCoreResourcesService, resources.Get());
  }
  ~GlobeWingView() override {
    if (ready) vitrel::ServiceTable(&framework).Remove(maco::kMapCoreResourcesService);
  }
  vitrel::Framework* GetMapEnv() const override { return const_cast<vitrel::Framework*>(&framework); }
  vitrel::Framework framework;
  bool ready = false;
  vitrel::SmartPtr<maco::MapCoreResourceComponent> resources;
};

class GlobeWingItem : public MapWingArrowOverlayItem {
 public:
  GlobeWingItem(int32_t code, bool lock) : MapWingArrowOverlayItem(code, lock) {}
  void drawWinged(IMapView*, vitrel::LayoutParameter*, FineArrowRenderAttr* surface, FineArrowRenderAttr* wall,
                  vitrel::Texture*, vitrel::Texture*) override {
    parts.clear();
    for (const FineArrowRenderAttr* part : {surface, wall}) {
      GlobeFineArrowItem::Part p;
      p.attr = *part;
      const auto* v = static_cast<const ArrowFineVertex*>(part->vertexData);
      if (v != nullptr) p.vertices.assign(v, v + part->vertexBytes / sizeof(ArrowFineVertex));
      parts.push_back(p);
    }
  }
  const vitrel::Vector3d& origin() const { return m_buildOrigin; }
  std::vector<GlobeFineArrowItem::Part> parts;
};

// The winged arrow on the globe: its surface and wall carried onto the
// sphere land where the posture projects the plane mesh's vertices; back on
// the plane it draws its plane mesh.
TEST(GlobeWingArrowTest, WingedArrowIsCarriedOntoTheSphereWhereThePostureProjectsItsPlaneMesh) {
  GlobeWingView view;
  ASSERT_TRUE(view.ready);
  auto surfaceImage = vitrel::MakeSmart<gpu_test::NullGpuTexture>();
  auto wallImage = vitrel::MakeSmart<gpu_test::NullGpuTexture>();
  view.resources->addTexture(ArrowTextureKey(kArrowSurfaceTextureName), surfaceImage.Get());
  view.resources->addTexture(ArrowTextureKey(kArrowWallTextureName), wallImage.Get());
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeArrow, false);
  overlay->setMapView(&view);
  MapOverlayItemWrap proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<GlobeWingItem>>(0, false);
  overlay->addItem(proxy);
  auto* item = static_cast<GlobeWingItem*>(proxy->getImpl());
  const std::string style = R"([{"type":0,"width":30,"headWidthRate":1,"headAngle":90,"level":[16]}])";
  item->setArrowStyleParam(reinterpret_cast<const uint8_t*>(style.data()), static_cast<uint32_t>(style.size()));
  const Coord3D<double> points[] = {
      {kCentreX - 400, kCentreY, 0}, {kCentreX, kCentreY, 0}, {kCentreX + 400, kCentreY, 0}};
  item->setPoints(points, 3, kOverlayCoordWorld20);
  auto layOut = [&]() {
    item->parts.clear();
    vitrel::LayoutParameter layout(&view.framework);
    item->Layout(&layout);
  };
  layOut();
  ASSERT_EQ(item->parts.size(), 2u);

  view.ShowGlobe(true);
  layOut();
  ASSERT_EQ(item->parts.size(), 2u);
  const double units = LineWorldUnitsPerPixel(&view);
  ASSERT_GT(units, 0.0);
  LineGlobeCamera camera;
  ASSERT_TRUE(LineGlobeCameraOf(&view, &camera));
  IMapPosture* posture = view.getPosture();
  const vitrel::Vector3d origin = item->origin();
  const struct {
    size_t part;
    const void* (WingArrowBuilderWrap::*plane)(int32_t*) const;
  } kParts[] = {{0, &WingArrowBuilderWrap::getMainVertices}, {1, &WingArrowBuilderWrap::getStripVertices}};
  for (const auto& c : kParts) {
    SCOPED_TRACE(c.part);
    const GlobeFineArrowItem::Part& drawn = item->parts[c.part];
    int32_t bytes = 0;
    const auto* plane = static_cast<const ArrowFineVertex*>((item->mesh().*c.plane)(&bytes));
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(drawn.vertices.size(), static_cast<size_t>(bytes) / sizeof(ArrowFineVertex));
    ASSERT_GT(drawn.vertices.size(), 3u);
    const double width = drawn.attr.width;
    double worst = 0.0;
    for (size_t v = 0; v < drawn.vertices.size(); ++v) {
      const ArrowFineVertex& g = drawn.vertices[v];
      const ArrowFineVertex& p = plane[v];
      double at[3];
      for (int k = 0; k < 3; ++k) at[k] = g.position[k] + (g.offset1[k] + g.offset2[k]) * width;
      double gotX = 0.0, gotY = 0.0;
      ASSERT_TRUE(MatrixScreen(drawn.attr.matrix, at, &gotX, &gotY));
      double want[3];
      Sphere(origin.x + p.position[0] + (p.offset1[0] + p.offset2[0]) * width,
             origin.y + p.position[1] + (p.offset1[1] + p.offset2[1]) * width,
             p.position[2] + (p.offset1[2] + p.offset2[2]) * width, want);
      float wantX = 0.0f, wantY = 0.0f;
      ASSERT_TRUE(posture->worldToScreen(want[0], want[1], want[2], wantX, wantY));
      worst = fmax(worst, hypot(gotX - wantX, gotY - wantY));
      double gotDepth = drawn.attr.matrix[15];
      double wantDepth = camera.viewProjection[15];
      for (int k = 0; k < 3; ++k) {
        gotDepth += drawn.attr.matrix[4 * k + 3] * at[k];
        wantDepth += camera.viewProjection[4 * k + 3] * (want[k] - camera.eye[k]);
      }
      ASSERT_NEAR(gotDepth, wantDepth, 0.05) << "vertex " << v;
      EXPECT_EQ(memcmp(g.color, p.color, sizeof g.color), 0) << "this frame's alpha, as the plane mesh has it";
    }
    EXPECT_LE(worst, kPixelTolerance);
  }
  // Sized by the plane's units of a pixel at the globe camera's target.
  EXPECT_NEAR(item->parts[0].attr.width, units * 0.5 * item->entryWidthAtSelection(&view), 1e-3 * units * 30.0);

  view.ShowGlobe(false);
  layOut();
  ASSERT_EQ(item->parts.size(), 2u);
  int32_t bytes = 0;
  EXPECT_EQ(item->parts[0].attr.vertexData, item->mesh().getMainVertices(&bytes)) << "the plane mesh itself";
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

// The placement on its own: the origin is the sphere's point under the
// plane origin; heights go along the up in the metres of a world unit at
// that latitude; an extrusion of one world unit east is that many metres
// along the ground; short streams are refused; an origin behind the
// horizon does not face the eye.
TEST(ArrowGlobePlacementTest, PointsHeightsExtrusionsAndTheHorizon) {
  ArrowGlobePlacement globe;
  globe.setPlaneOrigin(vitrel::Vector3d(kCentreX, kCentreY, 0.0));
  double want[3];
  Sphere(kCentreX, kCentreY, 0.0, want);
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(globe.origin()[k], want[k]);
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, kCentreX, kCentreY, lon, lat);
  EXPECT_NEAR(globe.metresPerUnit(), kEquatorMetresPerUnit * cos(lat * 3.14159265358979323846 / 180.0), 1e-12);

  // Two vertices of a solid part: one on the ground, one 100 units up
  // with an extrusion of 10 units east.
  const float positions[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f};
  const float normals[] = {0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f};
  ArrowPartMesh plane;
  plane.vertexCount = 2;
  plane.data[kArrowStreamPosition] = positions;
  plane.sizes[kArrowStreamPosition] = sizeof positions;
  plane.strides[kArrowStreamPosition] = 12;
  plane.data[kArrowStreamNormal] = normals;
  plane.sizes[kArrowStreamNormal] = sizeof normals;
  plane.strides[kArrowStreamNormal] = 12;
  ArrowGlobePart carried;
  ASSERT_TRUE(globe.carry(plane, false, &carried));
  ASSERT_EQ(carried.positions.size(), 6u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(carried.positions[k], 0.0f);
  const double r = globe.metresPerUnit() * 100.0;
  EXPECT_NEAR(hypot(hypot(carried.positions[3], carried.positions[4]), carried.positions[5]), r, 1e-3);
  // Along the up of the origin.
  double up[3];
  const double* o = globe.origin();
  for (int k = 0; k < 3; ++k) up[k] = o[k] / kEarthRadius;
  EXPECT_NEAR(carried.positions[3] * up[0] + carried.positions[4] * up[1] + carried.positions[5] * up[2], r, 1e-3);
  // The extrusion: 10 units of ground, square to the up.
  const float* n = &carried.normals[3];
  EXPECT_NEAR(hypot(hypot(n[0], n[1]), n[2]), 10.0 * globe.metresPerUnit(), 1e-3);
  EXPECT_NEAR(n[0] * up[0] + n[1] * up[1] + n[2] * up[2], 0.0, 1e-3);

  // Streams that do not hold the vertices: refused, nothing carried, and
  // the carried mesh draws no vertex.
  const struct {
    const char* what;
    void (*spoil)(ArrowPartMesh&);
    bool flat;
  } kShort[] = {
      {"positions short", [](ArrowPartMesh& m) { m.sizes[kArrowStreamPosition] = 20; }, false},
      {"no extrusions", [](ArrowPartMesh& m) { m.data[kArrowStreamNormal] = nullptr; }, false},
      {"stride below a vertex", [](ArrowPartMesh& m) { m.strides[kArrowStreamNormal] = 8; }, false},
      {"flat positions short of four floats", [](ArrowPartMesh&) {}, true},
  };
  for (const auto& c : kShort) {
    SCOPED_TRACE(c.what);
    ArrowPartMesh spoilt = plane;
    c.spoil(spoilt);
    ArrowGlobePart out;
    out.positions.assign(3, 1.0f);
    EXPECT_FALSE(globe.carry(spoilt, c.flat, &out));
    EXPECT_TRUE(out.positions.empty());
    EXPECT_EQ(ArrowGlobePlacement::Carried(spoilt, out).vertexCount, 0u);
  }

  // The eye straight above the origin, then on the far side of the earth.
  LineGlobeCamera camera;
  for (int k = 0; k < 3; ++k) camera.eye[k] = o[k] * 1.5;
  EXPECT_TRUE(globe.facesEye(camera));
  for (int k = 0; k < 3; ++k) camera.eye[k] = -o[k] * 1.5;
  EXPECT_FALSE(globe.facesEye(camera));
}

}  // namespace arrow_globe_test
}  // namespace veld
